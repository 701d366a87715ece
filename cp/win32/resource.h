// Resource and control ids of the control panel program; shared by the .rc and the code.
#pragma once

#define IDD_MAIN 102
#define IDD_DEVICE 103
#define IDD_ERROR 105
#define IDD_ABOUT 129
#define IDD_PLYX 130
#define IDD_ADVANCED 140

#define IDI_MAIN 128
#define IDR_ACCELERATORS 137
#define IDS_ABOUT_FORMAT 132
#define IDS_DEFAULT_VERSION 134
#define IDS_DEFAULT_YEAR 135

#define ID_EXPERT_PAGES 32771

// Main dialog.
#define IDC_TAB 1000
#define IDC_APPLY 1018
#define IDC_WARNING_ICON 1055
#define IDC_WARNING_TEXT 1056

// Device page.
#define IDC_RATE 1006
#define IDC_CLOCK_LABEL 1013
#define IDC_CLOCK 1014
#define IDC_FIRMWARE_LABEL 1016
#define IDC_FIRMWARE 1015
#define IDC_FORMAT 1029
#define IDC_PLYX_DEVICE 1009
#define IDC_POWER_MANAGEMENT 1100
#define IDC_LOOPBACK 1101
#define IDC_MIX_LABEL 1201
#define IDC_MIX 1200

// PLYX page.
#define IDC_DEVICE_LIST 1005
#define IDC_BUFFER_SIZE 1004
#define IDC_IN_LATENCY 1010
#define IDC_OUT_LATENCY 1011
#define IDC_PLYX_NAME 1008
#define IDC_MODE 1007
#define IDC_DROPOUT 1020

// Advanced page.
#define IDC_FLAG_OVERRIDE 1063
#define IDC_BASE_PERIOD 1067
#define IDC_ISO_EXTRA 1065
#define IDC_BULK_BUF 1066
#define IDC_FRAME_SYNC 1068
#define IDC_SKIP_INITIAL 1057
#define IDC_OVERLOAD 1101

// Error Info page (1030 to 1045 the counters, 1050 to 1054 the device values).
#define IDC_COUNTER0 1030
#define IDC_DEVICE_VALUE0 1050
#define IDC_LOG 1046
#define IDC_STREAM_TIME 1047
#define IDC_DRIVER_VALUE 1048
#define IDC_DEVICE_VALUE 1049

// About page.
#define IDC_ABOUT_TEXT 1003
#define IDC_ABOUT_LABEL 1060
#define IDC_STREAM_TIME_LABEL 1061
#define IDC_DEVICE_ERROR_LABEL 1062

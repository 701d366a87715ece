// Fails a framework check with no reporter installed, as a test that trips one would. Under
// the test runner the check must end the process with exit code 1; 0 means it went on.
#include "misc/zassert.h"
#include "xh/tool_args.h"

int main(int argc, char** argv) {
    const xh::tool::Reporter report{"wmq_assert_exit_probe",
                                    "usage: wmq_assert_exit_probe\n  Fails a framework check; takes no arguments.\n"};
    if (const auto code = report.takeNoArguments(argc, argv)) return *code;
    WMQ_ASSERT("probe != 0L", "wmq/common/misc/tests/assert_exit_probe", __LINE__);
    return 0;
}

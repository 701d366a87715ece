<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>xh::mixer::MainWindow</name>
    <message>
        <source>Cannot use USB port; it is being used by another application.</source>
        <translation>USB ポートは他のアプリケーションが使用中のため使用できません。</translation>
    </message>
</context>
<context>
    <name>xh::mixer::DeviceMask</name>
    <message>
        <source>No device found.</source>
        <translation>デバイスが見つかりません。</translation>
    </message>
</context>
</TS>

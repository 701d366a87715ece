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
    <name>xh::mixer::AreaManager</name>
    <message>
        <source>Invalid file.</source>
        <translation>無効なファイルです。</translation>
    </message>
    <message>
        <source>Failed to communicate to %1.
Please restart %1 and Tarnmix.</source>
        <translation>%1 と通信できませんでした。
%1 と Tarnmix を再起動してください。</translation>
    </message>
</context>
<context>
    <name>xh::mixer::SceneMemory</name>
    <message>
        <source>Invalid file.</source>
        <translation>無効なファイルです。</translation>
    </message>
    <message>
        <source>The file is not XH-LN4 file.</source>
        <translation>XH-LN4 のファイルではありません。</translation>
    </message>
</context>
</TS>

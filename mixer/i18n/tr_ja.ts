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
    <message>
        <source> already exists.
Do you want to overwrite it?</source>
        <translation> は既に存在します。
上書きしますか?</translation>
    </message>
    <message>
        <source>Failed to write file (%1).</source>
        <translation>ファイルを書き込めませんでした (%1)。</translation>
    </message>
</context>
<context>
    <name>xh::mixer::ImportSceneDlg</name>
    <message>
        <source>Parameter is modified.
OK?</source>
        <translation>パラメーターが変更されています。
よろしいですか?</translation>
    </message>
</context>
<context>
    <name>xh::mixer::EffectWindow</name>
    <message>
        <source>This preset file doesn&apos;t match effect type.</source>
        <translation>このプリセットファイルはエフェクトの種類と一致しません。</translation>
    </message>
    <message>
        <source>Failed to load preset file.</source>
        <translation>プリセットファイルを読み込めませんでした。</translation>
    </message>
    <message>
        <source>Failed to save preset file.</source>
        <translation>プリセットファイルを保存できませんでした。</translation>
    </message>
    <message>
        <source> already exists.
Do you want to overwrite it?</source>
        <translation> は既に存在します。
上書きしますか?</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>開く(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>保存(&amp;S)</translation>
    </message>
</context>
<context>
    <name>xh::mixer::EffectManager</name>
    <message>
        <source>Not enough FX resources.</source>
        <translation>FX リソースが足りません。</translation>
    </message>
</context>
</TS>

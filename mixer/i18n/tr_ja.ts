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
<context>
    <name>xh::mixer</name>
    <message>
        <source>Failed to load &quot;%1&quot; document.</source>
        <translation>ドキュメント &quot;%1&quot; を開けませんでした。</translation>
    </message>
</context>
<context>
    <name>xh::mixer::NS_XHUtilities::CustomLineEdit</name>
    <message>
        <source>&amp;Undo</source>
        <translation>元に戻す(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>やり直し(&amp;R)</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>切り取り(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>コピー(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>貼り付け(&amp;P)</translation>
    </message>
</context>
<context>
    <name>xh::mixer::ToolArea</name>
    <message>
        <source>&amp;Open</source>
        <translation>開く(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>保存(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Import Scene</source>
        <translation>シーンのインポート(&amp;I)</translation>
    </message>
    <message>
        <source>Initialize &amp;All Scenes</source>
        <translation>全シーンの初期化(&amp;A)</translation>
    </message>
    <message>
        <source>Save changes to %1</source>
        <translation>%1 への変更を保存しますか?</translation>
    </message>
    <message>
        <source>Initialize all scenes?</source>
        <translation>すべてのシーンを初期化しますか?</translation>
    </message>
</context>
<context>
    <name>xh::mixer::SetupView</name>
    <message>
        <source>Could not start Control Panel.</source>
        <translation>コントロールパネルを起動できませんでした。</translation>
    </message>
</context>
<context>
    <name>xh::mixer::AboutView</name>
    <message>
        <source>cannot get version.</source>
        <translation>バージョンを取得できません。</translation>
    </message>
</context>
</TS>

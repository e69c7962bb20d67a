<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl_NL">
<context>
    <name>Varnesk::VideoControls</name>
    <message>
        <source>Unmute</source>
        <comment>STR_G_DT_004_14</comment>
        <translation>Dempen opheffen</translation>
    </message>
    <message>
        <source>Mute</source>
        <comment>STR_G_DT_004_13</comment>
        <translation>Dempen</translation>
    </message>
    <message>
        <source>Exit full screen</source>
        <comment>STR_G_DT_004_16</comment>
        <translation>Volledig scherm afsluiten</translation>
    </message>
    <message>
        <source>Full screen</source>
        <comment>STR_G_DT_004_15</comment>
        <translation>Volledig scherm</translation>
    </message>
</context>
<context>
    <name>VideoControls</name>
    <message>
        <source>Mute</source>
        <comment>STR_G_DT_004_13</comment>
        <translation>Dempen</translation>
    </message>
    <message>
        <source>Full screen</source>
        <comment>STR_G_DT_004_15</comment>
        <translation>Volledig scherm</translation>
    </message>
</context>
</TS>

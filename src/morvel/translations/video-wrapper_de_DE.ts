<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Varnesk::VideoControls</name>
    <message>
        <source>Unmute</source>
        <comment>STR_G_DT_004_14</comment>
        <translation>Ton einschalten</translation>
    </message>
    <message>
        <source>Mute</source>
        <comment>STR_G_DT_004_13</comment>
        <translation>Stummschalten</translation>
    </message>
    <message>
        <source>Exit full screen</source>
        <comment>STR_G_DT_004_16</comment>
        <translation>Vollbild beenden</translation>
    </message>
    <message>
        <source>Full screen</source>
        <comment>STR_G_DT_004_15</comment>
        <translation>Vollbild</translation>
    </message>
</context>
<context>
    <name>VideoControls</name>
    <message>
        <source>Mute</source>
        <comment>STR_G_DT_004_13</comment>
        <translation>Stummschalten</translation>
    </message>
    <message>
        <source>Full screen</source>
        <comment>STR_G_DT_004_15</comment>
        <translation>Vollbild</translation>
    </message>
</context>
</TS>

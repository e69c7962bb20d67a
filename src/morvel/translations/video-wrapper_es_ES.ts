<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>Varnesk::VideoControls</name>
    <message>
        <source>Unmute</source>
        <comment>STR_G_DT_004_14</comment>
        <translation>Activar sonido</translation>
    </message>
    <message>
        <source>Mute</source>
        <comment>STR_G_DT_004_13</comment>
        <translation>Silenciar</translation>
    </message>
    <message>
        <source>Exit full screen</source>
        <comment>STR_G_DT_004_16</comment>
        <translation>Salir de pantalla completa</translation>
    </message>
    <message>
        <source>Full screen</source>
        <comment>STR_G_DT_004_15</comment>
        <translation>Pantalla completa</translation>
    </message>
</context>
<context>
    <name>VideoControls</name>
    <message>
        <source>Mute</source>
        <comment>STR_G_DT_004_13</comment>
        <translation>Silenciar</translation>
    </message>
    <message>
        <source>Full screen</source>
        <comment>STR_G_DT_004_15</comment>
        <translation>Pantalla completa</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutDialog</name>
    <message>
        <location filename="../AboutDialog.ui"/>
        <source>Copyright © 2026 Korvane Ostrel. All rights reserved.</source>
        <comment>STR_FL_CR_004_01_03</comment>
        <translation>Copyright © 2026 Korvane Ostrel. Alle Rechte vorbehalten.</translation>
    </message>
</context>
<context>
    <name>CameraPresenter</name>
    <message>
        <location filename="../pages/CameraView.ui"/>
        <source>Select All</source>
        <comment>STR_FL_CR_004_03_05</comment>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.ui"/>
        <source>Delete</source>
        <comment>STR_FL_CR_002_01_03</comment>
        <translation>Löschen</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.ui"/>
        <source>Import</source>
        <comment>STR_FL_CR_002_01_02</comment>
        <translation>Importieren</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.ui"/>
        <source>Stop Import</source>
        <comment>STR_FL_CR_002_02_01</comment>
        <translation>Import stoppen</translation>
    </message>
</context>
<context>
    <name>HighlightsView</name>
    <message>
        <location filename="../highlights/HighlightsView.ui"/>
        <source>Add to My Story</source>
        <comment>STR_G_DT_004_3</comment>
        <translation>Zu Meiner Story hinzufügen</translation>
    </message>
    <message>
        <location filename="../highlights/HighlightsView.ui"/>
        <source>Share</source>
        <comment>STR_G_DT_004_4</comment>
        <translation>Teilen</translation>
    </message>
    <message>
        <location filename="../highlights/HighlightsView.ui"/>
        <source>Remove highlight</source>
        <comment>STR_G_DT_004_5</comment>
        <translation>Highlight entfernen</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <comment>STR_FL_CR_004_03_01</comment>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Import...</source>
        <comment>STR_FL_CR_004_03_01b</comment>
        <translation>&amp;Importieren...</translation>
    </message>
    <message>
        <source>Quit</source>
        <comment>STR_FL_CR_004_03_10</comment>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <comment>STR_FL_CR_004_03_07</comment>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>STR_FL_CR_004_03_08</comment>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>About Morvel</source>
        <comment>STR_FL_CR_004_03_09</comment>
        <translation>Über Morvel</translation>
    </message>
    <message>
        <source>Settings</source>
        <comment>STR_G_DT_004_11</comment>
        <translation>Einstellungen</translation>
    </message>
</context>
<context>
    <name>MyLibraryPresenter</name>
    <message>
        <location filename="../pages/MyLibraryView.ui"/>
        <source>Select All</source>
        <comment>STR_FL_CR_004_03_05</comment>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.ui"/>
        <source>Delete</source>
        <comment>STR_FL_CR_002_01_03</comment>
        <translation>Löschen</translation>
    </message>
</context>
<context>
    <name>OverlayChooser</name>
    <message>
        <location filename="../story/OverlayChooser.ui"/>
        <source>Select an overlay</source>
        <comment>STR_FL_CR_009_04_01</comment>
        <translation>Overlay auswählen</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.ui"/>
        <source>Done</source>
        <comment>STR_FL_CR_009_04_21</comment>
        <translation>Fertig</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <location filename="../ProgressDialog.ui"/>
        <source>Sit back and relax for a moment while we create
your movie...</source>
        <comment>FL_CR_009_07_02</comment>
        <translation>Lehnen Sie sich einen Moment zurück, während wir
Ihren Film erstellen...</translation>
    </message>
    <message>
        <location filename="../ProgressDialog.ui"/>
        <source>Creating Movie</source>
        <comment>FL_CR_009_07_03</comment>
        <translation>Film wird erstellt</translation>
    </message>
    <message>
        <location filename="../ProgressDialog.ui"/>
        <source>OK</source>
        <comment>508135B9-C130-47CD-825E-BA74852A5660</comment>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../ProgressDialog.ui"/>
        <source>Cancel</source>
        <comment>FL_CR_009_07_05</comment>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>QApplication</name>
    <message>
        <location filename="../LibraryStartup.cpp" line="70"/>
        <source>Unexpected error happened while loading media library.</source>
        <comment>28d7070e-b633-4206-a6b9-55050321cc65</comment>
        <translation>Beim Laden der Medienbibliothek ist ein unerwarteter Fehler aufgetreten.</translation>
    </message>
    <message>
        <location filename="../LibraryStartup.cpp"/>
        <source>LIBRARY FOLDER NOT FOUND</source>
        <comment>4b0c6f0e-3d52-4a55-9d1e-6a0f2f5c7e21</comment>
        <translation>BIBLIOTHEKSORDNER NICHT GEFUNDEN</translation>
    </message>
    <message>
        <location filename="../LibraryStartup.cpp"/>
        <source>The library folder %1 cannot be found. If it is on a disk that is not connected, connect the disk and start the program again. Until then nothing is imported into the library; to use another folder, choose it in Settings.</source>
        <comment>9a7e2d14-5c3b-4f08-8e61-2b4d9f0a6c37</comment>
        <translation>Der Bibliotheksordner %1 wurde nicht gefunden. Wenn er sich auf einem nicht angeschlossenen Laufwerk befindet, schließen Sie das Laufwerk an und starten Sie das Programm erneut. Bis dahin wird nichts in die Bibliothek importiert; um einen anderen Ordner zu verwenden, wählen Sie ihn in den Einstellungen.</translation>
    </message>
    <message>
        <location filename="../main.cpp" line="45"/>
        <source>UNABLE TO OPEN APPLICATION</source>
        <comment>STR_FL_CR_000_14_1</comment>
        <translation>ANWENDUNG KANN NICHT GEÖFFNET WERDEN</translation>
    </message>
    <message>
        <location filename="../main.cpp" line="46"/>
        <source>Ostrel Morvel could not be opened. Your operating system does not support the application.</source>
        <comment>STR_FL_CR_000_14_2</comment>
        <translation>Ostrel Morvel konnte nicht geöffnet werden. Ihr Betriebssystem unterstützt die Anwendung nicht.</translation>
    </message>
    <message>
        <location filename="../main.cpp" line="50"/>
        <source>OK</source>
        <comment>STR_FL_CR_000_14_3</comment>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../main.cpp" line="52"/>
        <source>OSTREL MORVEL IS ALREADY RUNNING</source>
        <comment>46507758-9C65-48E6-9072-0D346BF435B2</comment>
        <translation>OSTREL MORVEL LÄUFT BEREITS</translation>
    </message>
    <message>
        <location filename="../main.cpp" line="54"/>
        <source>Ostrel Morvel is already running (%1, process %2), but its window could not be brought to the front. Close that copy, or end process %2, then start Ostrel Morvel again.</source>
        <comment>08D59D84-8B99-4CB0-8BD3-FE0D114AC2B0</comment>
        <translation>Ostrel Morvel läuft bereits (%1, Prozess %2), aber sein Fenster konnte nicht in den Vordergrund geholt werden. Schließen Sie diese Kopie oder beenden Sie den Prozess %2 und starten Sie Ostrel Morvel dann erneut.</translation>
    </message>
    <message>
        <location filename="../MorvelUtils.cpp" line="208"/>
        <source>Show in File Manager</source>
        <comment>STR_FL_CR_005_01_03a</comment>
        <translation>In Dateiverwaltung anzeigen</translation>
    </message>
    <message>
        <location filename="../MorvelUtils.cpp" line="215"/>
        <source>sec</source>
        <comment>STR_CA_007_01_01</comment>
        <translation>Sek.</translation>
    </message>
    <message>
        <location filename="../MorvelUtils.cpp" line="218"/>
        <source>min</source>
        <comment>STR_CA_007_01_02</comment>
        <translation>Min.</translation>
    </message>
    <message>
        <location filename="../MorvelUtils.cpp" line="221"/>
        <source>hr</source>
        <comment>STR_CA_007_01_03</comment>
        <translation>Std.</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>Today</source>
        <comment>52e34bcb-04ff-48f0-a9da-d263ae3ab2eb</comment>
        <translation>Heute</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>Monday</source>
        <comment>95488f0c-7db4-4b37-9735-899ee281cfad</comment>
        <translation>Montag</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>Tuesday</source>
        <comment>04b9ff95-fb26-4d0d-8368-9e1f2977b134</comment>
        <translation>Dienstag</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>Wednesday</source>
        <comment>ef508f91-a8ab-4340-b996-7baddc7a5b8e</comment>
        <translation>Mittwoch</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>Thursday</source>
        <comment>b2e6876c-6ce4-4ef1-80b0-cb727b8475b0</comment>
        <translation>Donnerstag</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>Friday</source>
        <comment>c2c95856-8da1-40c3-9215-83586b972651</comment>
        <translation>Freitag</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>Saturday</source>
        <comment>d987a738-ee3d-4bb2-a573-3480bc1cad1e</comment>
        <translation>Samstag</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>Sunday</source>
        <comment>d4c5e3c0-5568-4d9c-93bf-a00f3ac18e66</comment>
        <translation>Sonntag</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>January</source>
        <comment>50710f6e-0f86-4a38-ac39-78baa4bcbd57</comment>
        <translation>Januar</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>February</source>
        <comment>5b3a10c4-2aa6-41be-a6ad-ccadcb6dc60f</comment>
        <translation>Februar</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>March</source>
        <comment>266b369b-fb09-41b0-84e6-d818154328af</comment>
        <translation>März</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>April</source>
        <comment>de53ede3-733b-4a5a-b474-3494df75adf4</comment>
        <translation>April</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>May</source>
        <comment>1a422d86-aeae-4607-a8aa-b5aed8dfd746</comment>
        <translation>Mai</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>June</source>
        <comment>0e545306-1b51-4314-a35c-84368377aac3</comment>
        <translation>Juni</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>July</source>
        <comment>c2072686-c3fe-4bfc-9ea5-997e855eb043</comment>
        <translation>Juli</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>August</source>
        <comment>c3d96ae4-f7aa-4600-abca-33e6d8a39133</comment>
        <translation>August</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>September</source>
        <comment>9acebbed-f854-4dad-8f4b-75cd3b6afd0f</comment>
        <translation>September</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>October</source>
        <comment>80633481-09ab-42d7-9c04-6a7ba1d7c319</comment>
        <translation>Oktober</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>November</source>
        <comment>c949ae87-9548-4450-914f-8b67ab65c75c</comment>
        <translation>November</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>December</source>
        <comment>78729e32-c673-4c72-b64b-2dc0621e3519</comment>
        <translation>Dezember</translation>
    </message>
    <message>
        <location filename="../library/LibraryStartup.cpp"/>
        <source>The library database %1 is damaged.</source>
        <comment>A27F4C90-3B1E-4D85-96C2-E05D7B18F3A4</comment>
        <translation>Die Datenbank der Medienbibliothek %1 ist beschädigt.</translation>
    </message>
    <message>
        <location filename="../library/LibraryStartup.cpp"/>
        <source>The library database %1 is read-only.</source>
        <comment>4E9B06D3-A81C-4F27-B3D5-92C6E0F7A148</comment>
        <translation>Die Datenbank der Medienbibliothek %1 ist schreibgeschützt.</translation>
    </message>
    <message>
        <location filename="../library/LibraryStartup.cpp"/>
        <source>The library database %1 could not be opened.</source>
        <comment>D61A8E25-7C3F-4B09-8E14-5F2B9A07C6D3</comment>
        <translation>Die Datenbank der Medienbibliothek %1 konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <location filename="../library/LibraryStartup.cpp"/>
        <source>LIBRARY CANNOT BE SAVED</source>
        <comment>7C2E5A91-0B64-4D1F-A8E3-96F0B4D2C517</comment>
        <translation>MEDIENBIBLIOTHEK KANN NICHT GESPEICHERT WERDEN</translation>
    </message>
    <message>
        <location filename="../library/LibraryStartup.cpp"/>
        <source>The library database %1 is read-only. You can watch your media, but imports, highlights and your story are not kept after the program ends. Make the file and its folder writable, then start the program again.</source>
        <comment>E18B4F36-72D9-4A05-BC6E-2F9A0D7C3B84</comment>
        <translation>Die Datenbank der Medienbibliothek %1 ist schreibgeschützt. Sie können Ihre Medien ansehen, aber Importe, Highlights und Ihre Story werden nach dem Beenden des Programms nicht behalten. Machen Sie die Datei und ihren Ordner beschreibbar und starten Sie das Programm erneut.</translation>
    </message>
    <message>
        <location filename="../library/LibraryStartup.cpp"/>
        <source>STORY NOT SAVED</source>
        <comment>3A9D6E02-C5B7-4F18-9E21-84B0F7A6D3C9</comment>
        <translation>STORY NICHT GESPEICHERT</translation>
    </message>
    <message>
        <location filename="../library/LibraryStartup.cpp"/>
        <source>Your story could not be saved into the library database %1. Your changes stay until the program ends, and are saved as soon as the database can be written again.</source>
        <comment>5F0C8B17-A3E2-4D96-B74A-1E6D29C8F053</comment>
        <translation>Ihre Story konnte nicht in der Datenbank der Medienbibliothek %1 gespeichert werden. Ihre Änderungen bleiben bis zum Beenden des Programms erhalten und werden gespeichert, sobald die Datenbank wieder beschrieben werden kann.</translation>
    </message>
</context>
<context>
    <name>SettingsPresenter</name>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Korvane Ostrel Camera</source>
        <comment>STR_FL_CR_003_02_01</comment>
        <translation>Korvane Ostrel Kamera</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Insert your SD card to download updates for your camera.</source>
        <comment>STR_FL_CR_003_01_01</comment>
        <translation>Legen Sie Ihre SD-Karte ein, um Updates für Ihre Kamera herunterzuladen.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>MODEL</source>
        <comment>STR_FL_CR_003_02_04</comment>
        <translation>MODELL</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>PRODUCT ID</source>
        <comment>STR_FL_CR_003_02_05</comment>
        <translation>PRODUKT-ID</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>FIRMWARE</source>
        <comment>STR_FL_CR_003_02_06</comment>
        <translation>FIRMWARE</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Update</source>
        <comment>STR_FL_CR_003_02_06a</comment>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>&lt;html&gt;
&lt;head&gt;
&lt;/head&gt;
&lt;body&gt;
&lt;div style=&quot;line-height:175%;&quot;&gt;
To update or recover your camera firmware, do the following: &lt;br&gt;
1. Connect your Voltrane to your computer.&lt;br&gt;
2. Click &lt;b&gt;Update&lt;/b&gt;. The update is copied to your Voltrane.&lt;br&gt;
3. Insert the Voltrane in your camera then switch on your camera.&lt;br&gt;
4. Follow the instructions on the camera screen.
&lt;/div&gt;
&lt;/body&gt;
&lt;/html&gt;</source>
        <comment>STR_FL_CR_003_02_08</comment>
        <translation>&lt;html&gt;
&lt;head&gt;
&lt;/head&gt;
&lt;body&gt;
&lt;div style=&quot;line-height:175%;&quot;&gt;
So aktualisieren oder reparieren Sie die Firmware Ihrer Kamera: &lt;br&gt;
1. Verbinden Sie Ihre Voltrane mit Ihrem Computer.&lt;br&gt;
2. Klicken Sie auf &lt;b&gt;Aktualisieren&lt;/b&gt;. Das Update wird auf Ihre Voltrane kopiert.&lt;br&gt;
3. Setzen Sie die Voltrane in Ihre Kamera ein und schalten Sie die Kamera ein.&lt;br&gt;
4. Folgen Sie den Anweisungen auf dem Kamerabildschirm.
&lt;/div&gt;
&lt;/body&gt;
&lt;/html&gt;</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Korvane Ostrel Morvel</source>
        <comment>STR_FL_CR_003_02_02</comment>
        <translation>Korvane Ostrel Morvel</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>VERSION</source>
        <comment>STR_FL_CR_003_02_09</comment>
        <translation>VERSION</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Update</source>
        <comment>STR_FL_CR_003_02_23</comment>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>ACCOUNT</source>
        <comment>STR_FL_CR_003_02_10</comment>
        <translation>KONTO</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Log out</source>
        <comment>STR_FL_CR_003_03_27</comment>
        <translation>Abmelden</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Log in</source>
        <comment>STR_FL_CR_003_03_26</comment>
        <translation>Anmelden</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>I don&apos;t have a Korvane Fenwix account</source>
        <comment>STR_FL_CR_000_04_02</comment>
        <translation>Ich habe kein Korvane Fenwix-Konto</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>STORAGE</source>
        <comment>STR_FL_CR_003_02_03a</comment>
        <translation>SPEICHERORT</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Change</source>
        <comment>STR_FL_CR_003_02_03b</comment>
        <translation>Ändern</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>LANGUAGE</source>
        <comment>STR_FL_CR_003_02_11</comment>
        <translation>SPRACHE</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Language</source>
        <comment>STR_FL_CR_003_02_11b</comment>
        <translation>Sprache</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>UNITS</source>
        <comment>STR_FL_CR_003_02_12</comment>
        <translation>EINHEITEN</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Kilometers</source>
        <comment>STR_FL_CR_003_02_13</comment>
        <translation>Kilometer</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Miles</source>
        <comment>STR_FL_CR_003_02_14</comment>
        <translation>Meilen</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Knots</source>
        <comment>STR_FL_CR_003_02_15</comment>
        <translation>Knoten</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Share anonymous crash logs and app data, to help us improve the app.</source>
        <comment>STR_FL_CR_003_02_20</comment>
        <translation>Anonyme Absturzprotokolle und App-Daten teilen, um uns bei der Verbesserung der App zu helfen.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Start Ostrel Morvel when an SD card is inserted.</source>
        <comment>STR_FL_CR_003_02_22</comment>
        <translation>Ostrel Morvel starten, wenn eine SD-Karte eingelegt wird.</translation>
    </message>
</context>
<context>
    <name>SoundtrackFileBrowser</name>
    <message>
        <location filename="../story/SoundtrackFileBrowser.ui"/>
        <source>Select a folder</source>
        <comment>STR_G_DT_004_10_1</comment>
        <translation>Ordner auswählen</translation>
    </message>
</context>
<context>
    <name>Varnesk::AboutDialog</name>
    <message>
        <location filename="../AboutDialog.cpp"/>
        <source>Version:</source>
        <comment>STR_FL_CR_004_01_02</comment>
        <translation>Version:</translation>
    </message>
    <message>
        <location filename="../dialogs/AboutDialog.cpp"/>
        <source>About %1</source>
        <comment>9E2A6C14-B7F3-4D08-8A51-C6D3E0F71B29</comment>
        <translation>Über %1</translation>
    </message>
</context>
<context>
    <name>Varnesk::CameraView</name>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>New Files</source>
        <comment>STR_FL_CR_002_01_04</comment>
        <translation>Neue Dateien</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Already Imported</source>
        <comment>STR_FL_CR_002_01_05</comment>
        <translation>Bereits importiert</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>We can&apos;t find any videos or photos on your memory card. 
Why don&apos;t you take your Korvane Ostrel camera on an adventure?</source>
        <comment>STR_FL_CR_002_09_01</comment>
        <translation>Wir finden keine Videos oder Fotos auf deiner Speicherkarte. 
Warum nimmst du deine Korvane Ostrel Kamera nicht mit auf ein Abenteuer?</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Select videos and photos to import</source>
        <comment>STR_FL_CR_002_01_06</comment>
        <translation>Videos und Fotos zum Importieren auswählen</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Import</source>
        <comment>STR_FL_CR_002_01_02</comment>
        <translation>Importieren</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Deselect All</source>
        <comment>STR_FL_CR_004_03_06</comment>
        <translation>Auswahl aufheben</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Select All</source>
        <comment>STR_FL_CR_004_03_05</comment>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Delete</source>
        <comment>STR_FL_CR_002_01_03</comment>
        <translation>Löschen</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>DELETE FILE</source>
        <comment>STR_FL_CR_002_03_01</comment>
        <translation>DATEI LÖSCHEN</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Are you sure you want to delete this file from your memory card?</source>
        <comment>STR_FL_CR_002_03_02</comment>
        <translation>Möchtest du diese Datei wirklich von deiner Speicherkarte löschen?</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>DELETE FILES</source>
        <comment>STR_FL_CR_002_03_05</comment>
        <translation>DATEIEN LÖSCHEN</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Are you sure you want to delete these files from your memory card?</source>
        <comment>STR_FL_CR_002_03_06</comment>
        <translation>Möchtest du diese Dateien wirklich von deiner Speicherkarte löschen?</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Yes</source>
        <comment>STR_FL_CR_002_03_04</comment>
        <translation>Ja</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>No</source>
        <comment>STR_FL_CR_002_03_03</comment>
        <translation>Nein</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>CANNOT DELETE ALL FILES</source>
        <comment>STR_FL_CR_006_07_01</comment>
        <translation>NICHT ALLE DATEIEN KÖNNEN GELÖSCHT WERDEN</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Cannot delete all files because one or more of the selected files is in use.</source>
        <comment>STR_FL_CR_006_07_02</comment>
        <translation>Nicht alle Dateien können gelöscht werden, da eine oder mehrere der ausgewählten Dateien verwendet werden.</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>OK</source>
        <comment>STR_FL_CR_006_07_03</comment>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Export GPS Data</source>
        <comment>FL_CR_005_11_1</comment>
        <translation>GPS-Daten exportieren</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Files Not Supported</source>
        <comment>STR_FL_CR_002_04_01</comment>
        <translation>Dateien nicht unterstützt</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>You can only import videos into your library that were recorded using a Korvane camera. Photos and other videos are not supported.</source>
        <comment>STR_FL_CR_002_04_02</comment>
        <translation>Du kannst nur Videos in deine Bibliothek importieren, die mit einer Korvane Kamera aufgenommen wurden. Fotos und andere Videos werden nicht unterstützt.</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Import Supported Files</source>
        <comment>STR_FL_CR_002_04_04</comment>
        <translation>Unterstützte Dateien importieren</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Cancel</source>
        <comment>STR_FL_CR_002_04_03</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Import Duplicates</source>
        <comment>STR_FL_CR_002_05_05</comment>
        <translation>Duplikate importieren</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>You’ve selected files that are already in your video library. Are you sure you want to import the files again?</source>
        <comment>STR_FL_CR_002_05_06</comment>
        <translation>Du hast Dateien ausgewählt, die bereits in deiner Videobibliothek sind. Möchtest du die Dateien wirklich erneut importieren?</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Import</source>
        <comment>STR_FL_CR_002_05_08</comment>
        <translation>Importieren</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Cancel</source>
        <comment>STR_FL_CR_002_05_07</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Import Duplicates</source>
        <comment>STR_FL_CR_002_05_01</comment>
        <translation>Duplikate importieren</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>You&apos;ve selected files that are already in your video library. Do you want to import only new files or all the files?</source>
        <comment>STR_FL_CR_002_05_02</comment>
        <translation>Du hast Dateien ausgewählt, die bereits in deiner Videobibliothek sind. Möchtest du nur neue Dateien oder alle Dateien importieren?</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Import All Files</source>
        <comment>STR_FL_CR_002_05_04</comment>
        <translation>Alle Dateien importieren</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Import New Files</source>
        <comment>STR_FL_CR_002_05_03</comment>
        <translation>Neue Dateien importieren</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Stop Import</source>
        <comment>STR_FL_CR_002_06_01</comment>
        <translation>Import stoppen</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>You are currently importing files from your memory card into your video library. Are you sure you want to stop?</source>
        <comment>STR_FL_CR_002_06_02</comment>
        <translation>Du importierst gerade Dateien von deiner Speicherkarte in deine Videobibliothek. Möchtest du wirklich abbrechen?</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Yes</source>
        <comment>STR_FL_CR_002_06_04</comment>
        <translation>Ja</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>No</source>
        <comment>STR_FL_CR_002_06_03</comment>
        <translation>Nein</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Import Complete</source>
        <comment>STR_FL_CR_002_07_01</comment>
        <translation>Import abgeschlossen</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Your files have been imported. Do you want to keep the original files on your memory card?</source>
        <comment>STR_FL_CR_002_07_02</comment>
        <translation>Deine Dateien wurden importiert. Möchtest du die Originaldateien auf deiner Speicherkarte behalten?</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Keep</source>
        <comment>STR_FL_CR_002_07_04</comment>
        <translation>Behalten</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Delete</source>
        <comment>STR_FL_CR_002_07_03</comment>
        <translation>Löschen</translation>
    </message>
</context>
<context>
    <name>Varnesk::DeleteProgressDialog</name>
    <message>
        <location filename="../DeleteProgressDialog.cpp" line="14"/>
        <source>DELETING FILES</source>
        <comment>STR_FL_CR_006_06_01</comment>
        <translation>DATEIEN WERDEN GELÖSCHT</translation>
    </message>
    <message>
        <location filename="../DeleteProgressDialog.cpp" line="15"/>
        <source>Deleting</source>
        <comment>STR_FL_CR_006_06_02</comment>
        <translation>Löschen</translation>
    </message>
</context>
<context>
    <name>Varnesk::ExportFailureText</name>
    <message>
        <location filename="../export/ExportFailureText.cpp"/>
        <source>The file &quot;%1&quot; could not be read.</source>
        <comment>5A0E7C3B-16D4-4F92-B8A1-3E6D9C2F7084</comment>
        <translation>Die Datei „%1“ konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <location filename="../export/ExportFailureText.cpp"/>
        <source>The disk is full at %1.</source>
        <comment>E3B71D26-8C04-4A5F-9D2E-71F0A6C84B93</comment>
        <translation>Der Datenträger ist voll: %1.</translation>
    </message>
    <message>
        <location filename="../export/ExportFailureText.cpp"/>
        <source>Nothing could be written into %1.</source>
        <comment>9D4C2A81-E67B-4035-A1F8-2B5E90D3C746</comment>
        <translation>In %1 konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <location filename="../export/ExportFailureText.cpp"/>
        <source>The sensor data of &quot;%1&quot; could not be read: the video holds none, or it is damaged.</source>
        <comment>B7D2E9A4-5C13-4E86-9F0B-3A6C1D8E27F5</comment>
        <translation>Die Sensordaten von „%1“ konnten nicht gelesen werden: Das Video enthält keine, oder sie sind beschädigt.</translation>
    </message>
    <message>
        <location filename="../export/ExportFailureText.cpp"/>
        <source>The video &quot;%1&quot; ends before the end of its clip: the file is shorter than it was when the clip was made. Shorten the clip or remove it.</source>
        <comment>4F91C6B0-2A7D-4D35-8E1C-B05A73F9D642</comment>
        <translation>Das Video „%1“ endet vor dem Ende seines Clips: Die Datei ist kürzer als beim Erstellen des Clips. Kürzen oder entfernen Sie den Clip.</translation>
    </message>
    <message>
        <location filename="../export/ExportFailureText.cpp"/>
        <source>The clip &quot;%1&quot; cannot be joined to the others: it is not encoded as the first clip is (%2).</source>
        <comment>C2E85A17-9B3F-4D60-A7E4-58F1B0D93C26</comment>
        <translation>Der Clip „%1“ kann nicht mit den anderen verbunden werden: Er ist nicht wie der erste Clip kodiert (%2).</translation>
    </message>
</context>
<context>
    <name>Varnesk::ExternalMediaImporter</name>
    <message>
        <location filename="../ExternalMediaImporter.cpp" line="22"/>
        <source>IMPORT EXTERNAL MEDIA</source>
        <comment>E82266DC-8E5D-4287-9BF6-09329B123AF4</comment>
        <translation>EXTERNE MEDIEN IMPORTIEREN</translation>
    </message>
    <message>
        <location filename="../ExternalMediaImporter.cpp" line="137"/>
        <source>INVALID FILES SELECTED</source>
        <comment>E184594C-BC38-4813-B0E6-C2004E53087F</comment>
        <translation>UNGÜLTIGE DATEIEN AUSGEWÄHLT</translation>
    </message>
    <message>
        <location filename="../ExternalMediaImporter.cpp" line="138"/>
        <source>Some of the selected files are not valid Korvane Ostrel files.</source>
        <comment>F0ADDB80-07D2-43EE-99E0-5EFBB28B488B</comment>
        <translation>Einige der ausgewählten Dateien sind keine gültigen Korvane Ostrel-Dateien.</translation>
    </message>
    <message>
        <location filename="../ExternalMediaImporter.cpp" line="140"/>
        <source>OK</source>
        <comment>77D5731E-6962-4E94-910C-99AE281707D9</comment>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../ExternalMediaImporter.cpp" line="145"/>
        <source>OK</source>
        <comment>FL_CR_002_08_3</comment>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../ExternalMediaImporter.cpp" line="163"/>
        <source>Importing</source>
        <comment>FD1680CB-6AD8-4D1A-9141-67CCF2ED016F</comment>
        <translation>Importieren</translation>
    </message>
</context>
<context>
    <name>Varnesk::FullScreenablePhotoPreview</name>
    <message>
        <location filename="../FullScreenablePhotoPreview.cpp"/>
        <source>Exit full screen</source>
        <comment>STR_G_DT_004_16</comment>
        <translation>Vollbild beenden</translation>
    </message>
    <message>
        <location filename="../FullScreenablePhotoPreview.cpp"/>
        <source>Full screen</source>
        <comment>STR_G_DT_004_15</comment>
        <translation>Vollbild</translation>
    </message>
</context>
<context>
    <name>Varnesk::HighlightExporter</name>
    <message>
        <location filename="../export/HighlightExporter.cpp"/>
        <source>Export highlights</source>
        <comment>e452f5b1-8a59-4225-bf3b-e9a72916330e</comment>
        <translation>Highlights exportieren</translation>
    </message>
    <message>
        <location filename="../export/HighlightExporter.cpp"/>
        <source>EXPORT HIGHLIGHTS</source>
        <comment>STR_FL_CR_007_03A_01</comment>
        <translation>HIGHLIGHTS EXPORTIEREN</translation>
    </message>
    <message>
        <location filename="../export/HighlightExporter.cpp"/>
        <source>Exporting</source>
        <comment>STR_FL_CR_007_03A_02</comment>
        <translation>Exportieren</translation>
    </message>
    <message>
        <location filename="../export/HighlightExporter.cpp"/>
        <source>%1 of %2 highlights could not be exported.</source>
        <comment>f4d51fd0-64cb-41e1-b3b8-ff686e39abdc</comment>
        <translation>%1 von %2 Highlights konnten nicht exportiert werden.</translation>
    </message>
    <message>
        <location filename="../export/HighlightExporter.cpp"/>
        <source>%1 of %2 exported</source>
        <comment>7C1F5B2E-90A3-4D68-B4E7-2A6D18F0C953</comment>
        <translation>%1 von %2 exportiert</translation>
    </message>
</context>
<context>
    <name>Varnesk::HighlightListView</name>
    <message>
        <location filename="../HighlightListView.cpp"/>
        <source>Add to Story</source>
        <comment>STR_FL_CR_005_01_01</comment>
        <translation>Zur Story hinzufügen</translation>
    </message>
    <message>
        <location filename="../HighlightListView.cpp"/>
        <source>Share</source>
        <comment>STR_FL_CR_005_01_06</comment>
        <translation>Teilen</translation>
    </message>
    <message>
        <location filename="../HighlightListView.cpp"/>
        <source>Delete</source>
        <comment>STR_FL_CR_005_01_02</comment>
        <translation>Löschen</translation>
    </message>
</context>
<context>
    <name>Varnesk::HighlightsView</name>
    <message>
        <location filename="../highlights/HighlightsView.cpp"/>
        <source>HIGHLIGHTS</source>
        <comment>STR_FL_CR_007_02_06</comment>
        <translation>HIGHLIGHTS</translation>
    </message>
    <message>
        <location filename="../highlights/HighlightsView.cpp"/>
        <source>Select highlights to add to your story</source>
        <comment>STR_FL_CR_007_02_07</comment>
        <translation>Wähle Highlights für deine Story aus</translation>
    </message>
    <message>
        <location filename="../highlights/HighlightsView.cpp"/>
        <source>Highlights are the best bits of your recordings. As soon as you&apos;ve imported videos, 
we&apos;ll be able to detect your highlights automatically.
You can also manually tag highlights whilst recording 
by pressing the star button on your camera.</source>
        <comment>STR_FL_CR_007_01_02</comment>
        <translation>Highlights sind die besten Momente deiner Aufnahmen. Sobald du Videos importiert hast, 
können wir deine Highlights automatisch erkennen.
Du kannst Highlights auch während der Aufnahme markieren, 
indem du die Sterntaste an deiner Kamera drückst.</translation>
    </message>
    <message>
        <location filename="../highlights/HighlightsView.cpp"/>
        <source>Highlights are the best bits of your recordings. We haven&apos;t been able to find 
any highlights in your footage yet.
You can also manually tag highlights whilst recording 
by pressing the star button on your camera.</source>
        <comment>STR_FL_CR_007_01_03</comment>
        <translation>Highlights sind die besten Momente deiner Aufnahmen. Wir konnten in deinen Aufnahmen 
noch keine Highlights finden.
Du kannst Highlights auch während der Aufnahme markieren, 
indem du die Sterntaste an deiner Kamera drückst.</translation>
    </message>
    <message>
        <location filename="../highlights/HighlightsView.cpp"/>
        <source>Date</source>
        <comment>a5d37576-8968-49a5-830c-a16468f55f58</comment>
        <translation>Datum</translation>
    </message>
    <message>
        <location filename="../highlights/HighlightsView.cpp"/>
        <source>Videos</source>
        <comment>7a569f1a-f22c-44c1-acc3-69e6b488f3be</comment>
        <translation>Videos</translation>
    </message>
</context>
<context>
    <name>Varnesk::LibraryImporter</name>
    <message>
        <location filename="../LibraryImporter.cpp" line="367"/>
        <source>Import Interrupted</source>
        <comment>FL_CR_002_08_1</comment>
        <translation>Import unterbrochen</translation>
    </message>
    <message>
        <location filename="../LibraryImporter.cpp" line="368"/>
        <source>We haven&apos;t been able to import all of the selected files. Please make sure your memory card is inserted and you have enough space on your computer.</source>
        <comment>FL_CR_002_08_2</comment>
        <translation>Wir konnten nicht alle ausgewählten Dateien importieren. Bitte stellen Sie sicher, dass Ihre Speicherkarte eingesteckt ist und auf Ihrem Computer genügend Speicherplatz frei ist.</translation>
    </message>
    <message>
        <location filename="../LibraryImporter.cpp" line="372"/>
        <source>Import Failed</source>
        <comment>FL_CR_002_08_4</comment>
        <translation>Import fehlgeschlagen</translation>
    </message>
    <message>
        <location filename="../LibraryImporter.cpp" line="373"/>
        <source>The import could not start because no folder could be created in the library. Please make sure the library folder exists and you are allowed to write to it.</source>
        <comment>FL_CR_002_08_5</comment>
        <translation>Der Import konnte nicht beginnen, weil in der Mediathek kein Ordner angelegt werden konnte. Bitte stellen Sie sicher, dass der Mediathek-Ordner existiert und Sie darin schreiben dürfen.</translation>
    </message>
</context>
<context>
    <name>Varnesk::MainWindow</name>
    <message>
        <location filename="../MainWindow.cpp" line="71"/>
        <source>OK</source>
        <comment>FL_CR_002_08_3</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>VIDEOS</source>
        <comment>STR_FL_CR_006_01_03</comment>
        <translation>VIDEOS</translation>
    </message>
    <message>
        <source>PHOTOS</source>
        <comment>STR_FL_CR_006_01_05</comment>
        <translation>FOTOS</translation>
    </message>
    <message>
        <source>HIGHLIGHTS</source>
        <comment>STR_FL_CR_007_01_01</comment>
        <translation>HIGHLIGHTS</translation>
    </message>
    <message>
        <source>MY STORY</source>
        <comment>FL_CR_009_04</comment>
        <translation>MEINE STORY</translation>
    </message>
    <message>
        <source>KORVANE OSTREL MORVEL</source>
        <comment>STR_FL_CR_004_02_01</comment>
        <translation>KORVANE OSTREL MORVEL</translation>
    </message>
    <message>
        <source>Are you sure you want to close Korvane Ostrel Morvel?</source>
        <comment>STR_FL_CR_004_02_02</comment>
        <translation>Möchten Sie Korvane Ostrel Morvel wirklich schließen?</translation>
    </message>
    <message>
        <source>Yes</source>
        <comment>STR_FL_CR_004_02_04</comment>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <comment>STR_FL_CR_004_02_03</comment>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Import</source>
        <comment>1E1BEE79-B13F-4B34-9628-FFB6CF146F66</comment>
        <translation>Importieren</translation>
    </message>
    <message>
        <source>Media files</source>
        <comment>81D2DE4A-4C0E-423B-BC81-C0B49D76B73E</comment>
        <translation>Mediendateien</translation>
    </message>
    <message>
        <location filename="../main-window/MainWindow.cpp"/>
        <source>A story export is running: quit and cancel it?</source>
        <comment>0E7B3C58-91A4-4F2D-8D6E-C2B15A9F4703</comment>
        <translation>Ein Story-Export läuft: beenden und ihn abbrechen?</translation>
    </message>
    <message>
        <location filename="../main-window/MainWindow.cpp"/>
        <source>A highlight export is running: quit and cancel it?</source>
        <comment>A5C09D71-3E28-4B6F-9F14-7D80E2B6C395</comment>
        <translation>Ein Highlight-Export läuft: beenden und ihn abbrechen?</translation>
    </message>
    <message>
        <location filename="../main-window/MainWindow.cpp"/>
        <source>Files are being checked for an import: quit and cancel it?</source>
        <comment>6F1E84B2-0D97-4C3A-B5E8-93A27C4D1F60</comment>
        <translation>Dateien werden für einen Import geprüft: beenden und abbrechen?</translation>
    </message>
    <message>
        <location filename="../main-window/MainWindow.cpp"/>
        <source>An export, import or update is running on the %1 page: quit and cancel it?</source>
        <comment>C83D2F05-7A61-4E9B-A0C4-5B16E8D9F273</comment>
        <translation>Auf der Seite %1 läuft ein Export, Import oder Update: beenden und abbrechen?</translation>
    </message>
</context>
<context>
    <name>Varnesk::MediaListView</name>
    <message>
        <location filename="../media-views/MediaListView.cpp"/>
        <source>Delete</source>
        <comment>STR_FL_CR_005_01_02</comment>
        <translation>Löschen</translation>
    </message>
    <message>
        <location filename="../media-views/MediaListView.cpp"/>
        <source>Export GPS Data</source>
        <comment>STR_FL_CR_005_01_03b</comment>
        <translation>GPS-Daten exportieren</translation>
    </message>
</context>
<context>
    <name>Varnesk::MyLibraryPhotosView</name>
    <message>
        <location filename="../pages/MyLibraryPhotosView.cpp"/>
        <source>PHOTOS</source>
        <comment>STR_FL_CR_006_01_05</comment>
        <translation>FOTOS</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryPhotosView.cpp"/>
        <source>View your photos</source>
        <comment>STR_FL_CR_006_01_08</comment>
        <translation>Deine Fotos ansehen</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryPhotosView.cpp"/>
        <source>There are no photos in your library!
 Take your Ostrel on an adventure and make some great action shots.</source>
        <comment>STR_FL_CR_006_01_06</comment>
        <translation>Deine Bibliothek enthält keine Fotos!
 Nimm deine Ostrel mit auf ein Abenteuer und mach tolle Actionaufnahmen.</translation>
    </message>
</context>
<context>
    <name>Varnesk::MyLibraryVideosView</name>
    <message>
        <location filename="../pages/MyLibraryVideosView.cpp"/>
        <source>VIDEOS</source>
        <comment>STR_FL_CR_006_01_03</comment>
        <translation>VIDEOS</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryVideosView.cpp"/>
        <source>View your videos</source>
        <comment>STR_FL_CR_006_01_07</comment>
        <translation>Deine Videos ansehen</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryVideosView.cpp"/>
        <source>There are no videos in your library!
Take your Ostrel on an adventure and make some great action shots.</source>
        <comment>STR_FL_CR_006_01_04</comment>
        <translation>Deine Bibliothek enthält keine Videos!
Nimm deine Ostrel mit auf ein Abenteuer und mach tolle Actionaufnahmen.</translation>
    </message>
</context>
<context>
    <name>Varnesk::MyLibraryView</name>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Sort by</source>
        <comment>STR_FL_CR_006_02_01</comment>
        <translation>Sortieren nach</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Date</source>
        <comment>STR_FL_CR_006_02_02</comment>
        <translation>Datum</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Import Date</source>
        <comment>STR_FL_CR_006_02_03</comment>
        <translation>Importdatum</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Location</source>
        <comment>STR_FL_CR_006_02_05</comment>
        <translation>Ort</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Event</source>
        <comment>STR_FL_CR_006_02_04</comment>
        <translation>Ereignis</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Deselect All</source>
        <comment>STR_FL_CR_004_03_06</comment>
        <translation>Alle abwählen</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Select All</source>
        <comment>STR_FL_CR_004_03_05</comment>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Delete</source>
        <comment>STR_FL_CR_002_01_03</comment>
        <translation>Löschen</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>DELETE FILE</source>
        <comment>STR_FL_CR_006_04_01</comment>
        <translation>DATEI LÖSCHEN</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Are you sure you want to delete this file?</source>
        <comment>STR_FL_CR_006_04_02</comment>
        <translation>Möchtest du diese Datei wirklich löschen?</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>DELETE FILES</source>
        <comment>STR_FL_CR_006_04_05</comment>
        <translation>DATEIEN LÖSCHEN</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Are you sure you want to delete these files?</source>
        <comment>STR_FL_CR_006_04_06</comment>
        <translation>Möchtest du diese Dateien wirklich löschen?</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Yes</source>
        <comment>STR_FL_CR_006_04_04</comment>
        <translation>Ja</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>No</source>
        <comment>STR_FL_CR_006_04_03</comment>
        <translation>Nein</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>CANNOT DELETE ALL FILES</source>
        <comment>STR_FL_CR_006_07_01</comment>
        <translation>NICHT ALLE DATEIEN KÖNNEN GELÖSCHT WERDEN</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Cannot delete all files because one or more of the selected files is in use.</source>
        <comment>STR_FL_CR_006_07_02</comment>
        <translation>Nicht alle Dateien können gelöscht werden, weil eine oder mehrere der ausgewählten Dateien verwendet werden.</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>OK</source>
        <comment>STR_FL_CR_006_07_03</comment>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Export GPS Data</source>
        <comment>FL_CR_005_11_1</comment>
        <translation>GPS-Daten exportieren</translation>
    </message>
</context>
<context>
    <name>Varnesk::OverlayChooser</name>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Speedy Devil</source>
        <comment>STR_FL_CR_009_04_03</comment>
        <translation>Temposünder</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Show your speed</source>
        <comment>STR_FL_CR_009_04_04</comment>
        <translation>Zeige deine Geschwindigkeit</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Trailblazer</source>
        <comment>STR_FL_CR_009_04_16</comment>
        <translation>Pfadfinder</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Show your GPS trace</source>
        <comment>STR_FL_CR_009_04_17</comment>
        <translation>Zeige deine GPS-Spur</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Superhero</source>
        <comment>STR_FL_CR_009_04_05</comment>
        <translation>Superheld</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Show your G-Force</source>
        <comment>STR_FL_CR_009_04_06</comment>
        <translation>Zeige deine G-Kraft</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Stuntpilot</source>
        <comment>STR_FL_CR_009_04_13</comment>
        <translation>Stuntpilot</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Show your 3D G-Force</source>
        <comment>STR_FL_CR_009_04_14</comment>
        <translation>Zeige deine 3D-G-Kraft</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>King of the Hill</source>
        <comment>STR_FL_CR_009_04_08</comment>
        <translation>König des Berges</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Show your altitude</source>
        <comment>STR_FL_CR_009_04_09</comment>
        <translation>Zeige deine Höhe</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Cardio Crusher</source>
        <comment>STR_FL_CR_009_04_10</comment>
        <translation>Pulsbezwinger</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Show your heart rate</source>
        <comment>STR_FL_CR_009_04_11</comment>
        <translation>Zeige deine Herzfrequenz</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Overlay Overload!</source>
        <comment>STR_FL_CR_009_04_18</comment>
        <translation>Overlay-Overload!</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Create your own group of overlays</source>
        <comment>STR_FL_CR_009_04_19</comment>
        <translation>Stelle deine eigene Overlay-Gruppe zusammen</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Select an overlay</source>
        <comment>STR_FL_CR_009_04_01</comment>
        <translation>Overlay auswählen</translation>
    </message>
</context>
<context>
    <name>Varnesk::ProgressDialog</name>
    <message>
        <location filename="../ProgressDialog.cpp"/>
        <source>completed</source>
        <comment>FL_CR_009_07_04</comment>
        <translation>abgeschlossen</translation>
    </message>
</context>
<context>
    <name>Varnesk::SDCardSideMenuButton</name>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>Eject</source>
        <comment>STR_FL_CR_005_03_01</comment>
        <translation>Auswerfen</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>Format</source>
        <comment>STR_FL_CR_005_03_02</comment>
        <translation>Formatieren</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>Importing...</source>
        <comment>STR_FL_CR_002_02_02</comment>
        <translation>Importieren...</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>Ejecting...</source>
        <comment>FL_CR_005_07_1</comment>
        <translation>Auswerfen...</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>Formatting...</source>
        <comment>FL_CR_005_08_1</comment>
        <translation>Formatieren...</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>CAN&apos;T EJECT SD CARD</source>
        <comment>FL_CR_005_09_1</comment>
        <translation>SD-KARTE KANN NICHT AUSGEWORFEN WERDEN</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>The SD card can&apos;t be ejected because it is currently in use.</source>
        <comment>FL_CR_005_09_2</comment>
        <translation>Die SD-Karte kann nicht ausgeworfen werden, da sie gerade verwendet wird.</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>OK</source>
        <comment>FL_CR_005_09_3</comment>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>CAN&apos;T FORMAT SD CARD</source>
        <comment>FL_CR_005_10_1</comment>
        <translation>SD-KARTE KANN NICHT FORMATIERT WERDEN</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>The SD card can&apos;t be formatted because it is currently in use.</source>
        <comment>FL_CR_005_10_2</comment>
        <translation>Die SD-Karte kann nicht formatiert werden, da sie gerade verwendet wird.</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>OK</source>
        <comment>FL_CR_005_10_3</comment>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>Are you sure you want to format your SD card? This will erase all contents that are stored on it.</source>
        <comment>STR_FL_CR_005_05_02</comment>
        <translation>Möchtest du deine SD-Karte wirklich formatieren? Dabei werden alle darauf gespeicherten Inhalte gelöscht.</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>Format</source>
        <comment>STR_FL_CR_005_05_04</comment>
        <translation>Formatieren</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>Cancel</source>
        <comment>STR_FL_CR_005_05_03</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>PROBLEM FORMATTING SD CARD</source>
        <comment>STR_FL_CR_005_06_01</comment>
        <translation>PROBLEM BEIM FORMATIEREN DER SD-KARTE</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>Something went wrong while formatting your SD card. Please make sure the SD card is inserted and try again.</source>
        <comment>STR_FL_CR_005_06_02</comment>
        <translation>Beim Formatieren deiner SD-Karte ist ein Fehler aufgetreten. Bitte stelle sicher, dass die SD-Karte eingelegt ist, und versuche es erneut.</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>OK</source>
        <comment>STR_FL_CR_005_06_03</comment>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>SD card eject failed.</source>
        <comment>18a02eb6-d9d2-42b3-8bb6-e2fc64946a2a</comment>
        <translation>Auswerfen der SD-Karte fehlgeschlagen.</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>OK</source>
        <comment>f8089f97-09f0-4138-9e92-f361640d8825</comment>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>Varnesk::SensorDataExporter</name>
    <message>
        <location filename="../export/SensorDataExporter.cpp"/>
        <source>EXPORTING GPS DATA</source>
        <comment>FL_CR_005_12_1</comment>
        <translation>GPS-DATEN WERDEN EXPORTIERT</translation>
    </message>
    <message>
        <location filename="../export/SensorDataExporter.cpp"/>
        <source>Exporting</source>
        <comment>FL_CR_005_12_02</comment>
        <translation>Exportieren</translation>
    </message>
    <message>
        <location filename="../export/SensorDataExporter.cpp"/>
        <source>%1 of %2 media could not be exported.</source>
        <comment>9c3e6f0a-2b7d-4e85-a1c4-5d8f7b2e6a13</comment>
        <translation>%1 von %2 Medien konnten nicht exportiert werden.</translation>
    </message>
</context>
<context>
    <name>Varnesk::SettingsView</name>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Changes will take effect when you next start Korvane Ostrel Morvel.</source>
        <comment>STR_FL_CR_003_02_11a</comment>
        <translation>Die Änderungen werden beim nächsten Start von Korvane Ostrel Morvel wirksam.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Checking</source>
        <comment>STR_FL_CR_003_02_24</comment>
        <translation>Wird geprüft</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Downloading</source>
        <comment>STR_FL_CR_003_02_25</comment>
        <translation>Wird heruntergeladen</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Updating</source>
        <comment>7884eac3-d04e-49fd-b438-ec648b5c7601</comment>
        <translation>Wird aktualisiert</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Installing</source>
        <comment>50fd5562-b271-4f40-979e-01da785fadd7</comment>
        <translation>Wird installiert</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Your Ostrel camera is up-to-date.</source>
        <comment>STR_FL_CR_003_02_26</comment>
        <translation>Ihre Ostrel-Kamera ist auf dem neuesten Stand.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Ostrel Morvel is up-to-date.</source>
        <comment>STR_FL_CR_003_03_28</comment>
        <translation>Ostrel Morvel ist auf dem neuesten Stand.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Version</source>
        <comment>STR_FL_CR_003_02_27</comment>
        <translation>Version</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>OSTREL MORVEL UPDATE</source>
        <comment>STR_FL_CR_000_13_1</comment>
        <translation>OSTREL MORVEL-UPDATE</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>A newer version of Ostrel Morvel is available. Would you like to download it now?</source>
        <comment>STR_FL_CR_000_13_2</comment>
        <translation>Eine neuere Version von Ostrel Morvel ist verfügbar. Möchten Sie sie jetzt herunterladen?</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Download</source>
        <comment>STR_FL_CR_000_13_4</comment>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Later</source>
        <comment>STR_FL_CR_000_13_3</comment>
        <translation>Später</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>We&apos;ve prepared the latest update for Korvane Ostrel Morvel. Installing this update will restart the application.</source>
        <comment>STR_FL_CR_003_07_02</comment>
        <translation>Wir haben das neueste Update für Korvane Ostrel Morvel vorbereitet. Bei der Installation wird die Anwendung neu gestartet.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Update Now</source>
        <comment>STR_FL_CR_003_07_05</comment>
        <translation>Jetzt aktualisieren</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Update Later</source>
        <comment>STR_FL_CR_003_07_03</comment>
        <translation>Später aktualisieren</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>This copy of Korvane Ostrel Morvel cannot install updates itself. The update was saved as %1.</source>
        <comment>c2f0a4e1-5b7d-4f0e-9a51-3d1e8b6c7f20</comment>
        <translation>Diese Kopie von Korvane Ostrel Morvel kann Updates nicht selbst installieren. Das Update wurde als %1 gespeichert.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>The update was installed, but Korvane Ostrel Morvel could not be started again. Please close it and start it yourself.</source>
        <comment>d408730e-501b-4116-81e4-12c7e4a8b3dc</comment>
        <translation>Das Update wurde installiert, aber Korvane Ostrel Morvel konnte nicht neu gestartet werden. Bitte schließen Sie das Programm und starten Sie es selbst.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>OK</source>
        <comment>STR_FL_CR_003_07_06</comment>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>The update could not be installed. Korvane Ostrel Morvel goes on as it was; you can try again with the update button in Settings.</source>
        <comment>8B3F1D60-4E2A-4C97-A5D8-0F7E92B6C143</comment>
        <translation>Das Update konnte nicht installiert werden. Korvane Ostrel Morvel läuft unverändert weiter; Sie können es mit der Update-Schaltfläche in den Einstellungen erneut versuchen.</translation>
    </message>
</context>
<context>
    <name>Varnesk::SoundtrackFileBrowser</name>
    <message>
        <location filename="../story/SoundtrackFileBrowser.cpp"/>
        <source>Back</source>
        <comment>STR_G_DT_004_10_2</comment>
        <translation>Zurück</translation>
    </message>
</context>
<context>
    <name>Varnesk::StoryExport</name>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>CREATING YOUR STORY</source>
        <comment>FL_CR_009_07_01</comment>
        <translation>DEINE STORY WIRD ERSTELLT</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>OOPS, SOMETHING WENT WRONG</source>
        <comment>FL_CR_009_07_06</comment>
        <translation>HOPPLA, ETWAS IST SCHIEFGEGANGEN</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>Something went wrong while we were trying to create your movie. Please try again.</source>
        <comment>FL_CR_009_07_07</comment>
        <translation>Beim Erstellen deines Films ist etwas schiefgegangen. Bitte versuche es erneut.</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>OK</source>
        <comment>FL_CR_009_07_08</comment>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>FILE ALREADY EXISTS</source>
        <comment>7D0C2B1E-5A43-4F6B-9E21-3C8A6F0B9D14</comment>
        <translation>DATEI EXISTIERT BEREITS</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>A file named &quot;%1&quot; already exists. Do you want to replace it?</source>
        <comment>3F6E9A52-81C7-4D0B-A2E4-6B5D17C9F083</comment>
        <translation>Eine Datei mit dem Namen „%1“ existiert bereits. Möchtest du sie ersetzen?</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>Yes</source>
        <comment>C4A81F27-9B3E-4E56-8D1A-0F72E5B6A349</comment>
        <translation>Ja</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>No</source>
        <comment>5B92D7E0-3C18-4A6F-B1E5-97D2A40C6E8B</comment>
        <translation>Nein</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>CLIPS MISSING</source>
        <comment>9E4B7C21-6D3A-4F85-B0C2-1A7E5D93F604</comment>
        <translation>CLIPS FEHLEN</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>%1 clips of this story are missing: export the rest?</source>
        <comment>2C7F0A94-B5E1-4D38-9A6C-E81F43B7D250</comment>
        <translation>%1 Clips dieser Story fehlen: den Rest exportieren?</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>Export</source>
        <comment>6A1D8E53-0F4C-4B97-A2E6-5C39B8D71F0E</comment>
        <translation>Exportieren</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>Cancel</source>
        <comment>D85E2B1F-7A60-4C3D-9B14-0E6F92A4C7B8</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>Your story was made without its outro: the outro movie &quot;%1&quot; could not be read.</source>
        <comment>2D6B9E41-8F03-4A7C-9C15-E4A07B3D68F2</comment>
        <translation>Ihre Story wurde ohne Outro erstellt: Das Outro-Video „%1“ konnte nicht gelesen werden.</translation>
    </message>
</context>
<context>
    <name>Varnesk::StoryStrip</name>
    <message>
        <location filename="../story/StoryStrip.cpp"/>
        <source>Select a Soundtrack</source>
        <comment>STR_FL_CR_009_04_07</comment>
        <translation>Soundtrack auswählen</translation>
    </message>
    <message>
        <location filename="../story/StoryStrip.cpp"/>
        <source>Remove</source>
        <comment>STR_FL_CR_009_04_20</comment>
        <translation>Entfernen</translation>
    </message>
    <message>
        <location filename="../story/StoryStrip.cpp"/>
        <source>Video missing</source>
        <comment>7B3E9D04-2F61-4A8C-B5D7-E1C08A46F293</comment>
        <translation>Video fehlt</translation>
    </message>
    <message>
        <location filename="../story/StoryStrip.cpp"/>
        <source>Soundtrack missing: %1</source>
        <comment>1F84C6A2-93D5-4E07-8B3A-5D2E70F9C1B6</comment>
        <translation>Soundtrack fehlt: %1</translation>
    </message>
    <message>
        <location filename="../story/StoryStrip.cpp"/>
        <source>%1 more clips are saved but not loaded</source>
        <comment>E40A7C95-1B28-4D6F-A3C9-72F5D8E06B14</comment>
        <translation>%1 weitere Clips sind gespeichert, aber nicht geladen</translation>
    </message>
</context>
<context>
    <name>VideoPresenter</name>
    <message>
        <location filename="../highlights/VideoView.ui"/>
        <source>Add a highlight</source>
        <comment>STR_G_DT_004_12</comment>
        <translation>Highlight hinzufügen</translation>
    </message>
    <message>
        <location filename="../highlights/VideoView.ui"/>
        <source>Add to My Story</source>
        <comment>STR_G_DT_004_3</comment>
        <translation>Zu Meiner Story hinzufügen</translation>
    </message>
    <message>
        <location filename="../highlights/VideoView.ui"/>
        <source>Share</source>
        <comment>STR_G_DT_004_4</comment>
        <translation>Teilen</translation>
    </message>
    <message>
        <location filename="../highlights/VideoView.ui"/>
        <source>Remove highlight</source>
        <comment>STR_G_DT_004_5</comment>
        <translation>Highlight entfernen</translation>
    </message>
</context>
<context>
    <name>CrashReportDialog</name>
    <message>
        <location filename="../app/CrashReportDialog.ui"/>
        <source>Submit Crash Report</source>
        <comment>c6359c55-6b17-4d6e-b223-a6dbb6e265a6</comment>
        <translation>Absturzbericht senden</translation>
    </message>
    <message>
        <location filename="../app/CrashReportDialog.ui"/>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;A PREVIOUS INSTANCE OF KORVANE OSTREL MORVEL ENCOUNTERED A PROBLEM&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <comment>FL_CR_008_03_1</comment>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;EINE FRÜHERE INSTANZ VON KORVANE OSTREL MORVEL HAT EIN PROBLEM FESTGESTELLT&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <location filename="../app/CrashReportDialog.ui"/>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;A report has been generated. Would you like to send it to Korvane to help find a future solution and fix to the problem?&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <comment>FL_CR_008_03_2</comment>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Ein Bericht wurde erstellt. Möchten Sie ihn an Korvane senden, um bei der Suche nach einer künftigen Lösung und Behebung des Problems zu helfen?&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <location filename="../app/CrashReportDialog.ui"/>
        <source>Cancel</source>
        <comment>FL_CR_008_03_3</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location filename="../app/CrashReportDialog.ui"/>
        <source>Send Report</source>
        <comment>FL_CR_008_03_4</comment>
        <translation>Bericht senden</translation>
    </message>
</context>
<context>
    <name>Varnesk::CrashReportDialog</name>
    <message>
        <location filename="../app/CrashReportDialog.cpp"/>
        <source>Crash report</source>
        <translation>Absturzbericht</translation>
    </message>
    <message>
        <location filename="../app/CrashReportDialog.cpp"/>
        <source>Failed to collect crash report data.</source>
        <translation>Die Daten des Absturzberichts konnten nicht gesammelt werden.</translation>
    </message>
    <message>
        <location filename="../app/CrashReportDialog.cpp"/>
        <source>The crash report could not be sent. Please check your Internet connection.</source>
        <translation>Der Absturzbericht konnte nicht gesendet werden. Bitte prüfen Sie Ihre Internetverbindung.</translation>
    </message>
</context>
<context>
    <name>EmptyStoryView</name>
    <message>
        <location filename="../story/EmptyStoryView.ui"/>
        <source>CREATE A STORY</source>
        <comment>STR_FL_CR_009_01_01</comment>
        <translation>EINE STORY ERSTELLEN</translation>
    </message>
    <message>
        <location filename="../story/EmptyStoryView.ui"/>
        <source>Add Highlights</source>
        <comment>STR_FL_CR_009_01_03</comment>
        <translation>Highlights hinzufügen</translation>
    </message>
    <message>
        <location filename="../story/EmptyStoryView.ui"/>
        <source>I Feel Lucky</source>
        <comment>STR_FL_CR_009_01_04</comment>
        <translation>Auf gut Glück</translation>
    </message>
    <message>
        <location filename="../story/EmptyStoryView.ui"/>
        <source>Loading ...</source>
        <comment>649308b8-e3b6-4b5e-a6b9-99a561981857</comment>
        <translation>Wird geladen ...</translation>
    </message>
</context>
<context>
    <name>MyMoviePresenter</name>
    <message>
        <location filename="../story/MyMovieView.ui"/>
        <source>Delete</source>
        <comment>STR_G_DT_004_6</comment>
        <translation>Löschen</translation>
    </message>
    <message>
        <location filename="../story/MyMovieView.ui"/>
        <source>Create</source>
        <comment>STR_FL_CR_009_04_12</comment>
        <translation>Erstellen</translation>
    </message>
    <message>
        <location filename="../story/MyMovieView.ui"/>
        <source>Remove highlight</source>
        <comment>STR_G_DT_004_7</comment>
        <translation>Highlight entfernen</translation>
    </message>
    <message>
        <location filename="../story/MyMovieView.ui"/>
        <source>Mute</source>
        <comment>STR_G_DT_004_8</comment>
        <translation>Stumm</translation>
    </message>
    <message>
        <location filename="../story/MyMovieView.ui"/>
        <source>Add an overlay</source>
        <comment>STR_G_DT_004_9</comment>
        <translation>Overlay hinzufügen</translation>
    </message>
</context>
<context>
    <name>Varnesk::EmptyStoryView</name>
    <message>
        <location filename="../story/EmptyStoryView.cpp"/>
        <source>Create a story within minutes. Start adding highlights 
or if you feel lucky, let us select your highlights.</source>
        <comment>STR_FL_CR_009_01_02</comment>
        <translation>Erstelle in wenigen Minuten eine Story. Füge Highlights hinzu 
oder lass uns, wenn du Glück hast, deine Highlights auswählen.</translation>
    </message>
</context>
<context>
    <name>Varnesk::MyMovieView</name>
    <message>
        <location filename="../story/MyMovieView.cpp"/>
        <source>Highlights selected</source>
        <comment>STR_FL_CR_009_04_15</comment>
        <translation>Highlights ausgewählt</translation>
    </message>
    <message>
        <location filename="../story/MyMovieView.cpp"/>
        <source>DELETE </source>
        <comment>FL_CR_009_06_1</comment>
        <translation>LÖSCHEN </translation>
    </message>
    <message>
        <location filename="../story/MyMovieView.cpp"/>
        <source>Are you sure you want to delete $NAME_OF_STORY#?</source>
        <comment>FL_CR_009_06_2</comment>
        <translation>Möchtest du $NAME_OF_STORY# wirklich löschen?</translation>
    </message>
    <message>
        <location filename="../story/MyMovieView.cpp"/>
        <source>Delete</source>
        <comment>FL_CR_009_06_4</comment>
        <translation>Löschen</translation>
    </message>
    <message>
        <location filename="../story/MyMovieView.cpp"/>
        <source>Cancel</source>
        <comment>FL_CR_009_06_3</comment>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>Registration</name>
    <message>
        <location filename="../Registration.ui"/>
        <source>WELCOME</source>
        <comment>STR_FL_CR_000_09_01</comment>
        <translation>WILLKOMMEN</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>With Ostrel Morvel you can easily manage your originals and highlights, 
then create stories to share with your friends.</source>
        <comment>STR_FL_CR_000_09_02</comment>
        <translation>Mit Ostrel Morvel verwalten Sie Ihre Originale und Highlights ganz einfach 
und erstellen Geschichten, die Sie mit Freunden teilen.</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Next</source>
        <comment>STR_FL_CR_000_09_03</comment>
        <translation>Weiter</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>JOIN THE KORVANE COMMUNITY</source>
        <comment>STR_FL_CR_000_01b_01</comment>
        <translation>WERDEN SIE TEIL DER KORVANE-COMMUNITY</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Create a Fenwix account and become part of the team. Get software updates 
and be the first to learn about the great new features.</source>
        <comment>STR_FL_CR_000_01b_02</comment>
        <translation>Erstellen Sie ein Fenwix-Konto und werden Sie Teil des Teams. Erhalten Sie Softwareaktualisierungen 
und erfahren Sie als Erste von neuen Funktionen.</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>No thanks</source>
        <comment>STR_FL_CR_000_01b_03</comment>
        <translation>Nein danke</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Create account</source>
        <comment>STR_FL_CR_000_01b_04</comment>
        <translation>Konto erstellen</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>CREATE ACCOUNT</source>
        <comment>STR_FL_CR_000_02a_01</comment>
        <translation>KONTO ERSTELLEN</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>I already have a Korvane Fenwix account.</source>
        <comment>STR_FL_CR_000_02a_03</comment>
        <translation>Ich habe bereits ein Korvane-Fenwix-Konto.</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>First name</source>
        <comment>STR_FL_CR_000_02a_04a</comment>
        <translation>Vorname</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Last name</source>
        <comment>STR_FL_CR_000_02a_04b</comment>
        <translation>Nachname</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Email</source>
        <comment>STR_FL_CR_000_02a_04c</comment>
        <translation>E-Mail</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Password</source>
        <comment>STR_FL_CR_000_02a_04d</comment>
        <translation>Passwort</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Country</source>
        <comment>STR_FL_CR_000_02a_04e</comment>
        <translation>Land</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Date of birth (MM/DD/YYYY)</source>
        <comment>STR_FL_CR_000_02b_01</comment>
        <translation>Geburtsdatum (MM/TT/JJJJ)</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Gender</source>
        <comment>STR_FL_CR_000_02c_01</comment>
        <translation>Geschlecht</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Subscribe to Korvane news</source>
        <comment>STR_FL_CR_000_02a_06a</comment>
        <translation>Korvane-Neuigkeiten abonnieren</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Help us improve our products</source>
        <comment>STR_FL_CR_000_02a_06b</comment>
        <translation>Helfen Sie uns, unsere Produkte zu verbessern</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Learn how we use your information</source>
        <comment>STR_FL_CR_000_02a_05a</comment>
        <translation>Erfahren Sie, wie wir Ihre Daten verwenden</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Cancel</source>
        <comment>STR_FL_CR_000_02a_07a</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Create account</source>
        <comment>STR_FL_CR_000_02a_07b</comment>
        <translation>Konto erstellen</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>LOG IN</source>
        <comment>STR_FL_CR_000_04_01</comment>
        <translation>ANMELDEN</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>I don't have a Korvane Fenwix account</source>
        <comment>STR_FL_CR_000_04_02</comment>
        <translation>Ich habe kein Korvane-Fenwix-Konto</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Log in</source>
        <comment>STR_FL_CR_000_04_07b</comment>
        <translation>Anmelden</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>I've forgotten my password</source>
        <comment>STR_FL_CR_000_04_05</comment>
        <translation>Ich habe mein Passwort vergessen</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>RESET PASSWORD</source>
        <comment>STR_FL_CR_000_05a_01</comment>
        <translation>PASSWORT ZURÜCKSETZEN</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Enter your email address below to get an email with instructions for resetting your password.</source>
        <comment>STR_FL_CR_000_05a_02</comment>
        <translation>Geben Sie unten Ihre E-Mail-Adresse ein, um eine E-Mail mit Anweisungen zum Zurücksetzen Ihres Passworts zu erhalten.</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Email</source>
        <comment>STR_FL_CR_000_05a_04</comment>
        <translation>E-Mail</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Back</source>
        <comment>STR_FL_CR_000_05a_03</comment>
        <translation>Zurück</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Send</source>
        <comment>STR_FL_CR_000_05a_05</comment>
        <translation>Senden</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>EMAIL SENT</source>
        <comment>STR_FL_CR_000_05c_01</comment>
        <translation>E-MAIL GESENDET</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>OK</source>
        <comment>STR_FL_CR_000_05c_03b</comment>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>TERMS &amp; CONDITIONS</source>
        <comment>STR_FL_CR_000_07a_01</comment>
        <translation>ALLGEMEINE GESCHÄFTSBEDINGUNGEN</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>YOUR INFORMATION &amp; PRIVACY</source>
        <comment>STR_FL_CR_000_07b_01</comment>
        <translation>IHRE DATEN &amp; DATENSCHUTZ</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Back</source>
        <comment>STR_FL_CR_000_07b_02</comment>
        <translation>Zurück</translation>
    </message>
</context>
<context>
    <name>Varnesk::RegistrationFlow</name>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>NO INTERNET CONNECTION</source>
        <comment>STR_FL_CR_000_12_1</comment>
        <translation>KEINE INTERNETVERBINDUNG</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Please make sure you have an internet connection then try again.</source>
        <comment>STR_FL_CR_000_12_2</comment>
        <translation>Bitte stellen Sie eine Internetverbindung her und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>OK</source>
        <comment>STR_FL_CR_000_12_3</comment>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>KORVANE OSTREL MORVEL</source>
        <comment>STR_FL_CR_000_08_01</comment>
        <translation>KORVANE OSTREL MORVEL</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Do you want to share anonymous crash logs and app info to help us improve the app?</source>
        <comment>STR_FL_CR_000_08_02</comment>
        <translation>Möchten Sie anonyme Absturzberichte und Programminformationen teilen, um uns bei der Verbesserung zu helfen?</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Yes</source>
        <comment>STR_FL_CR_000_08_04</comment>
        <translation>Ja</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>No</source>
        <comment>STR_FL_CR_000_08_03</comment>
        <translation>Nein</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Back</source>
        <comment>STR_FL_CR_000_07a_02a</comment>
        <translation>Zurück</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Accept</source>
        <comment>STR_FL_CR_000_07a_02b</comment>
        <translation>Akzeptieren</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Country</source>
        <comment>STR_FL_CR_000_02a_04e</comment>
        <translation>Land</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Male</source>
        <comment>STR_FL_CR_000_02c_02</comment>
        <translation>Männlich</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Female</source>
        <comment>STR_FL_CR_000_02c_03</comment>
        <translation>Weiblich</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>CAN'T CREATE ACCOUNT</source>
        <comment>STR_FL_CR_000_03_01</comment>
        <translation>KONTO KANN NICHT ERSTELLT WERDEN</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>You must be 13 or older to create a Korvane Fenwix account.</source>
        <comment>STR_FL_CR_000_03_02</comment>
        <translation>Sie müssen mindestens 13 Jahre alt sein, um ein Korvane-Fenwix-Konto zu erstellen.</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>OK</source>
        <comment>STR_FL_CR_000_03_03a</comment>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>OOPS, SOMETHING WENT WRONG</source>
        <comment>FL_CR_000_10_1</comment>
        <translation>HOPPLA, ETWAS IST SCHIEFGELAUFEN</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Something went wrong while we were trying to create your account. Please try again.</source>
        <comment>FL_CR_000_10_2</comment>
        <translation>Beim Erstellen Ihres Kontos ist ein Fehler aufgetreten. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>OK</source>
        <comment>FL_CR_000_10_3</comment>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>A Korvane Fenwix account that uses this email address already exists.</source>
        <comment>STR_FL_CR_000_02a_8a</comment>
        <translation>Es gibt bereits ein Korvane-Fenwix-Konto mit dieser E-Mail-Adresse.</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Your password must be at least 6 characters long.</source>
        <comment>STR_FL_CR_000_02a_8b</comment>
        <translation>Ihr Passwort muss mindestens 6 Zeichen lang sein.</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Your Korvane Fenwix email and password don't match.</source>
        <comment>STR_FL_CR_000_06_01</comment>
        <translation>E-Mail-Adresse und Passwort Ihres Korvane-Fenwix-Kontos stimmen nicht überein.</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>UNABLE TO LOG IN</source>
        <comment>STR_FL_CR_000_16_1</comment>
        <translation>ANMELDUNG NICHT MÖGLICH</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Something went wrong while you were logging in. Please try again.</source>
        <comment>STR_FL_CR_000_16_2</comment>
        <translation>Bei der Anmeldung ist ein Fehler aufgetreten. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>OK</source>
        <comment>STR_FL_CR_000_16_3</comment>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>We've sent an email to #emailAddress$ with instructions for resetting your password.</source>
        <comment>STR_FL_CR_000_05c_02</comment>
        <translation>Wir haben eine E-Mail an #emailAddress$ mit Anweisungen zum Zurücksetzen Ihres Passworts gesendet.</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Invalid email address.</source>
        <comment>STR_FL_CR_000_05b_01</comment>
        <translation>Ungültige E-Mail-Adresse.</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>UNABLE TO RESET PASSWORD</source>
        <comment>STR_FL_CR_000_17_1</comment>
        <translation>PASSWORT KANN NICHT ZURÜCKGESETZT WERDEN</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Something went wrong while you were resetting your password.</source>
        <comment>STR_FL_CR_000_17_2</comment>
        <translation>Beim Zurücksetzen Ihres Passworts ist ein Fehler aufgetreten.</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>OK</source>
        <comment>STR_FL_CR_000_17_3</comment>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>Varnesk::VideoView</name>
    <message>
        <location filename="../highlights/VideoView.cpp"/>
        <source>CANNOT READ VIDEO</source>
        <comment>0C7A3E51-94B2-4F6D-8A1E-5D2B7C94E036</comment>
        <translation>VIDEO NICHT LESBAR</translation>
    </message>
    <message>
        <location filename="../highlights/VideoView.cpp"/>
        <source>The video file &quot;%1&quot; could not be read. Its disk or card may have failed, or the file is damaged.</source>
        <comment>B58E1F07-2C6A-4D93-9E47-0A3F6C81D25B</comment>
        <translation>Die Videodatei „%1“ konnte nicht gelesen werden. Der Datenträger oder die Karte ist möglicherweise defekt, oder die Datei ist beschädigt.</translation>
    </message>
    <message>
        <location filename="../highlights/VideoView.cpp"/>
        <source>OK</source>
        <comment>6E2D94A8-7F15-4B3C-A0D6-C81B53E7F294</comment>
        <translation>OK</translation>
    </message>
</context>
</TS>

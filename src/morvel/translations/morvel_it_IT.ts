<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT">
<context>
    <name>AboutDialog</name>
    <message>
        <location filename="../AboutDialog.ui"/>
        <source>Copyright © 2026 Korvane Ostrel. All rights reserved.</source>
        <comment>STR_FL_CR_004_01_03</comment>
        <translation>Copyright © 2026 Korvane Ostrel. Tutti i diritti riservati.</translation>
    </message>
</context>
<context>
    <name>CameraPresenter</name>
    <message>
        <location filename="../pages/CameraView.ui"/>
        <source>Select All</source>
        <comment>STR_FL_CR_004_03_05</comment>
        <translation>Seleziona tutto</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.ui"/>
        <source>Delete</source>
        <comment>STR_FL_CR_002_01_03</comment>
        <translation>Elimina</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.ui"/>
        <source>Import</source>
        <comment>STR_FL_CR_002_01_02</comment>
        <translation>Importa</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.ui"/>
        <source>Stop Import</source>
        <comment>STR_FL_CR_002_02_01</comment>
        <translation>Interrompi importazione</translation>
    </message>
</context>
<context>
    <name>HighlightsView</name>
    <message>
        <location filename="../highlights/HighlightsView.ui"/>
        <source>Add to My Story</source>
        <comment>STR_G_DT_004_3</comment>
        <translation>Aggiungi alla Mia storia</translation>
    </message>
    <message>
        <location filename="../highlights/HighlightsView.ui"/>
        <source>Share</source>
        <comment>STR_G_DT_004_4</comment>
        <translation>Condividi</translation>
    </message>
    <message>
        <location filename="../highlights/HighlightsView.ui"/>
        <source>Remove highlight</source>
        <comment>STR_G_DT_004_5</comment>
        <translation>Rimuovi highlight</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <comment>STR_FL_CR_004_03_01</comment>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Import...</source>
        <comment>STR_FL_CR_004_03_01b</comment>
        <translation>&amp;Importa...</translation>
    </message>
    <message>
        <source>Quit</source>
        <comment>STR_FL_CR_004_03_10</comment>
        <translation>Esci</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <comment>STR_FL_CR_004_03_07</comment>
        <translation>&amp;Aiuto</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>STR_FL_CR_004_03_08</comment>
        <translation>Aiuto</translation>
    </message>
    <message>
        <source>About Morvel</source>
        <comment>STR_FL_CR_004_03_09</comment>
        <translation>Informazioni su Morvel</translation>
    </message>
    <message>
        <source>Settings</source>
        <comment>STR_G_DT_004_11</comment>
        <translation>Impostazioni</translation>
    </message>
</context>
<context>
    <name>MyLibraryPresenter</name>
    <message>
        <location filename="../pages/MyLibraryView.ui"/>
        <source>Select All</source>
        <comment>STR_FL_CR_004_03_05</comment>
        <translation>Seleziona tutto</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.ui"/>
        <source>Delete</source>
        <comment>STR_FL_CR_002_01_03</comment>
        <translation>Elimina</translation>
    </message>
</context>
<context>
    <name>OverlayChooser</name>
    <message>
        <location filename="../story/OverlayChooser.ui"/>
        <source>Select an overlay</source>
        <comment>STR_FL_CR_009_04_01</comment>
        <translation>Seleziona una sovrapposizione</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.ui"/>
        <source>Done</source>
        <comment>STR_FL_CR_009_04_21</comment>
        <translation>Fine</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <location filename="../ProgressDialog.ui"/>
        <source>Sit back and relax for a moment while we create
your movie...</source>
        <comment>FL_CR_009_07_02</comment>
        <translation>Rilassati un momento mentre creiamo
il tuo filmato...</translation>
    </message>
    <message>
        <location filename="../ProgressDialog.ui"/>
        <source>Creating Movie</source>
        <comment>FL_CR_009_07_03</comment>
        <translation>Creazione del filmato</translation>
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
        <translation>Annulla</translation>
    </message>
</context>
<context>
    <name>QApplication</name>
    <message>
        <location filename="../LibraryStartup.cpp" line="70"/>
        <source>Unexpected error happened while loading media library.</source>
        <comment>28d7070e-b633-4206-a6b9-55050321cc65</comment>
        <translation>Si è verificato un errore imprevisto durante il caricamento della libreria multimediale.</translation>
    </message>
    <message>
        <location filename="../LibraryStartup.cpp"/>
        <source>LIBRARY FOLDER NOT FOUND</source>
        <comment>4b0c6f0e-3d52-4a55-9d1e-6a0f2f5c7e21</comment>
        <translation>CARTELLA DELLA LIBRERIA NON TROVATA</translation>
    </message>
    <message>
        <location filename="../LibraryStartup.cpp"/>
        <source>The library folder %1 cannot be found. If it is on a disk that is not connected, connect the disk and start the program again. Until then nothing is imported into the library; to use another folder, choose it in Settings.</source>
        <comment>9a7e2d14-5c3b-4f08-8e61-2b4d9f0a6c37</comment>
        <translation>Impossibile trovare la cartella della libreria %1. Se si trova su un disco non collegato, collegare il disco e riavviare il programma. Fino ad allora nulla viene importato nella libreria; per usare un&apos;altra cartella, sceglierla nelle Impostazioni.</translation>
    </message>
    <message>
        <location filename="../main.cpp" line="45"/>
        <source>UNABLE TO OPEN APPLICATION</source>
        <comment>STR_FL_CR_000_14_1</comment>
        <translation>IMPOSSIBILE APRIRE L&apos;APPLICAZIONE</translation>
    </message>
    <message>
        <location filename="../main.cpp" line="46"/>
        <source>Ostrel Morvel could not be opened. Your operating system does not support the application.</source>
        <comment>STR_FL_CR_000_14_2</comment>
        <translation>Impossibile aprire Ostrel Morvel. Il sistema operativo non supporta l&apos;applicazione.</translation>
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
        <translation>OSTREL MORVEL È GIÀ IN ESECUZIONE</translation>
    </message>
    <message>
        <location filename="../main.cpp" line="54"/>
        <source>Ostrel Morvel is already running (%1, process %2), but its window could not be brought to the front. Close that copy, or end process %2, then start Ostrel Morvel again.</source>
        <comment>08D59D84-8B99-4CB0-8BD3-FE0D114AC2B0</comment>
        <translation>Ostrel Morvel è già in esecuzione (%1, processo %2), ma non è stato possibile portare la sua finestra in primo piano. Chiudi quella copia o termina il processo %2, quindi avvia di nuovo Ostrel Morvel.</translation>
    </message>
    <message>
        <location filename="../MorvelUtils.cpp" line="208"/>
        <source>Show in File Manager</source>
        <comment>STR_FL_CR_005_01_03a</comment>
        <translation>Mostra nel gestore file</translation>
    </message>
    <message>
        <location filename="../MorvelUtils.cpp" line="215"/>
        <source>sec</source>
        <comment>STR_CA_007_01_01</comment>
        <translation>s</translation>
    </message>
    <message>
        <location filename="../MorvelUtils.cpp" line="218"/>
        <source>min</source>
        <comment>STR_CA_007_01_02</comment>
        <translation>min</translation>
    </message>
    <message>
        <location filename="../MorvelUtils.cpp" line="221"/>
        <source>hr</source>
        <comment>STR_CA_007_01_03</comment>
        <translation>h</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>Today</source>
        <comment>52e34bcb-04ff-48f0-a9da-d263ae3ab2eb</comment>
        <translation>Oggi</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>Monday</source>
        <comment>95488f0c-7db4-4b37-9735-899ee281cfad</comment>
        <translation>Lunedì</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>Tuesday</source>
        <comment>04b9ff95-fb26-4d0d-8368-9e1f2977b134</comment>
        <translation>Martedì</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>Wednesday</source>
        <comment>ef508f91-a8ab-4340-b996-7baddc7a5b8e</comment>
        <translation>Mercoledì</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>Thursday</source>
        <comment>b2e6876c-6ce4-4ef1-80b0-cb727b8475b0</comment>
        <translation>Giovedì</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>Friday</source>
        <comment>c2c95856-8da1-40c3-9215-83586b972651</comment>
        <translation>Venerdì</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>Saturday</source>
        <comment>d987a738-ee3d-4bb2-a573-3480bc1cad1e</comment>
        <translation>Sabato</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>Sunday</source>
        <comment>d4c5e3c0-5568-4d9c-93bf-a00f3ac18e66</comment>
        <translation>Domenica</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>January</source>
        <comment>50710f6e-0f86-4a38-ac39-78baa4bcbd57</comment>
        <translation>Gennaio</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>February</source>
        <comment>5b3a10c4-2aa6-41be-a6ad-ccadcb6dc60f</comment>
        <translation>Febbraio</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>March</source>
        <comment>266b369b-fb09-41b0-84e6-d818154328af</comment>
        <translation>Marzo</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>April</source>
        <comment>de53ede3-733b-4a5a-b474-3494df75adf4</comment>
        <translation>Aprile</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>May</source>
        <comment>1a422d86-aeae-4607-a8aa-b5aed8dfd746</comment>
        <translation>Maggio</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>June</source>
        <comment>0e545306-1b51-4314-a35c-84368377aac3</comment>
        <translation>Giugno</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>July</source>
        <comment>c2072686-c3fe-4bfc-9ea5-997e855eb043</comment>
        <translation>Luglio</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>August</source>
        <comment>c3d96ae4-f7aa-4600-abca-33e6d8a39133</comment>
        <translation>Agosto</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>September</source>
        <comment>9acebbed-f854-4dad-8f4b-75cd3b6afd0f</comment>
        <translation>Settembre</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>October</source>
        <comment>80633481-09ab-42d7-9c04-6a7ba1d7c319</comment>
        <translation>Ottobre</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>November</source>
        <comment>c949ae87-9548-4450-914f-8b67ab65c75c</comment>
        <translation>Novembre</translation>
    </message>
    <message>
        <location filename="../HighlightViewGroupByDate.cpp"/>
        <source>December</source>
        <comment>78729e32-c673-4c72-b64b-2dc0621e3519</comment>
        <translation>Dicembre</translation>
    </message>
    <message>
        <location filename="../library/LibraryStartup.cpp"/>
        <source>The library database %1 is damaged.</source>
        <comment>A27F4C90-3B1E-4D85-96C2-E05D7B18F3A4</comment>
        <translation>Il database della libreria multimediale %1 è danneggiato.</translation>
    </message>
    <message>
        <location filename="../library/LibraryStartup.cpp"/>
        <source>The library database %1 is read-only.</source>
        <comment>4E9B06D3-A81C-4F27-B3D5-92C6E0F7A148</comment>
        <translation>Il database della libreria multimediale %1 è di sola lettura.</translation>
    </message>
    <message>
        <location filename="../library/LibraryStartup.cpp"/>
        <source>The library database %1 could not be opened.</source>
        <comment>D61A8E25-7C3F-4B09-8E14-5F2B9A07C6D3</comment>
        <translation>Impossibile aprire il database della libreria multimediale %1.</translation>
    </message>
    <message>
        <location filename="../library/LibraryStartup.cpp"/>
        <source>LIBRARY CANNOT BE SAVED</source>
        <comment>7C2E5A91-0B64-4D1F-A8E3-96F0B4D2C517</comment>
        <translation>IMPOSSIBILE SALVARE LA LIBRERIA</translation>
    </message>
    <message>
        <location filename="../library/LibraryStartup.cpp"/>
        <source>The library database %1 is read-only. You can watch your media, but imports, highlights and your story are not kept after the program ends. Make the file and its folder writable, then start the program again.</source>
        <comment>E18B4F36-72D9-4A05-BC6E-2F9A0D7C3B84</comment>
        <translation>Il database della libreria %1 è di sola lettura. Puoi guardare i tuoi contenuti, ma importazioni, highlight e la tua storia non vengono conservati alla chiusura del programma. Rendi scrivibili il file e la sua cartella, quindi riavvia il programma.</translation>
    </message>
    <message>
        <location filename="../library/LibraryStartup.cpp"/>
        <source>STORY NOT SAVED</source>
        <comment>3A9D6E02-C5B7-4F18-9E21-84B0F7A6D3C9</comment>
        <translation>STORIA NON SALVATA</translation>
    </message>
    <message>
        <location filename="../library/LibraryStartup.cpp"/>
        <source>Your story could not be saved into the library database %1. Your changes stay until the program ends, and are saved as soon as the database can be written again.</source>
        <comment>5F0C8B17-A3E2-4D96-B74A-1E6D29C8F053</comment>
        <translation>Impossibile salvare la tua storia nel database della libreria %1. Le modifiche restano fino alla chiusura del programma e vengono salvate non appena il database torna scrivibile.</translation>
    </message>
</context>
<context>
    <name>SettingsPresenter</name>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Korvane Ostrel Camera</source>
        <comment>STR_FL_CR_003_02_01</comment>
        <translation>Fotocamera Korvane Ostrel</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Insert your SD card to download updates for your camera.</source>
        <comment>STR_FL_CR_003_01_01</comment>
        <translation>Inserisci la scheda SD per scaricare gli aggiornamenti per la fotocamera.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>MODEL</source>
        <comment>STR_FL_CR_003_02_04</comment>
        <translation>MODELLO</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>PRODUCT ID</source>
        <comment>STR_FL_CR_003_02_05</comment>
        <translation>ID PRODOTTO</translation>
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
        <translation>Aggiorna</translation>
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
Per aggiornare o ripristinare il firmware della fotocamera, procedi come segue: &lt;br&gt;
1. Collega la Voltrane al computer.&lt;br&gt;
2. Fai clic su &lt;b&gt;Aggiorna&lt;/b&gt;. L&apos;aggiornamento viene copiato sulla Voltrane.&lt;br&gt;
3. Inserisci la Voltrane nella fotocamera e accendi la fotocamera.&lt;br&gt;
4. Segui le istruzioni sullo schermo della fotocamera.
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
        <translation>VERSIONE</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Update</source>
        <comment>STR_FL_CR_003_02_23</comment>
        <translation>Aggiorna</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>ACCOUNT</source>
        <comment>STR_FL_CR_003_02_10</comment>
        <translation>ACCOUNT</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Log out</source>
        <comment>STR_FL_CR_003_03_27</comment>
        <translation>Esci</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Log in</source>
        <comment>STR_FL_CR_003_03_26</comment>
        <translation>Accedi</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>I don&apos;t have a Korvane Fenwix account</source>
        <comment>STR_FL_CR_000_04_02</comment>
        <translation>Non ho un account Korvane Fenwix</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>STORAGE</source>
        <comment>STR_FL_CR_003_02_03a</comment>
        <translation>ARCHIVIAZIONE</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Change</source>
        <comment>STR_FL_CR_003_02_03b</comment>
        <translation>Cambia</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>LANGUAGE</source>
        <comment>STR_FL_CR_003_02_11</comment>
        <translation>LINGUA</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Language</source>
        <comment>STR_FL_CR_003_02_11b</comment>
        <translation>Lingua</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>UNITS</source>
        <comment>STR_FL_CR_003_02_12</comment>
        <translation>UNITÀ</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Kilometers</source>
        <comment>STR_FL_CR_003_02_13</comment>
        <translation>Chilometri</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Miles</source>
        <comment>STR_FL_CR_003_02_14</comment>
        <translation>Miglia</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Knots</source>
        <comment>STR_FL_CR_003_02_15</comment>
        <translation>Nodi</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Share anonymous crash logs and app data, to help us improve the app.</source>
        <comment>STR_FL_CR_003_02_20</comment>
        <translation>Condividi in forma anonima i log degli arresti anomali e i dati dell&apos;app per aiutarci a migliorarla.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.ui"/>
        <source>Start Ostrel Morvel when an SD card is inserted.</source>
        <comment>STR_FL_CR_003_02_22</comment>
        <translation>Avvia Ostrel Morvel quando viene inserita una scheda SD.</translation>
    </message>
</context>
<context>
    <name>SoundtrackFileBrowser</name>
    <message>
        <location filename="../story/SoundtrackFileBrowser.ui"/>
        <source>Select a folder</source>
        <comment>STR_G_DT_004_10_1</comment>
        <translation>Seleziona una cartella</translation>
    </message>
</context>
<context>
    <name>Varnesk::AboutDialog</name>
    <message>
        <location filename="../AboutDialog.cpp"/>
        <source>Version:</source>
        <comment>STR_FL_CR_004_01_02</comment>
        <translation>Versione:</translation>
    </message>
    <message>
        <location filename="../dialogs/AboutDialog.cpp"/>
        <source>About %1</source>
        <comment>9E2A6C14-B7F3-4D08-8A51-C6D3E0F71B29</comment>
        <translation>Informazioni su %1</translation>
    </message>
</context>
<context>
    <name>Varnesk::CameraView</name>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>New Files</source>
        <comment>STR_FL_CR_002_01_04</comment>
        <translation>Nuovi file</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Already Imported</source>
        <comment>STR_FL_CR_002_01_05</comment>
        <translation>Già importati</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>We can&apos;t find any videos or photos on your memory card. 
Why don&apos;t you take your Korvane Ostrel camera on an adventure?</source>
        <comment>STR_FL_CR_002_09_01</comment>
        <translation>Non troviamo video o foto sulla tua scheda di memoria. 
Perché non porti la tua videocamera Korvane Ostrel all&apos;avventura?</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Select videos and photos to import</source>
        <comment>STR_FL_CR_002_01_06</comment>
        <translation>Seleziona video e foto da importare</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Import</source>
        <comment>STR_FL_CR_002_01_02</comment>
        <translation>Importa</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Deselect All</source>
        <comment>STR_FL_CR_004_03_06</comment>
        <translation>Deseleziona tutto</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Select All</source>
        <comment>STR_FL_CR_004_03_05</comment>
        <translation>Seleziona tutto</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Delete</source>
        <comment>STR_FL_CR_002_01_03</comment>
        <translation>Elimina</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>DELETE FILE</source>
        <comment>STR_FL_CR_002_03_01</comment>
        <translation>ELIMINA FILE</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Are you sure you want to delete this file from your memory card?</source>
        <comment>STR_FL_CR_002_03_02</comment>
        <translation>Vuoi davvero eliminare questo file dalla scheda di memoria?</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>DELETE FILES</source>
        <comment>STR_FL_CR_002_03_05</comment>
        <translation>ELIMINA FILE</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Are you sure you want to delete these files from your memory card?</source>
        <comment>STR_FL_CR_002_03_06</comment>
        <translation>Vuoi davvero eliminare questi file dalla scheda di memoria?</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Yes</source>
        <comment>STR_FL_CR_002_03_04</comment>
        <translation>Sì</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>No</source>
        <comment>STR_FL_CR_002_03_03</comment>
        <translation>No</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>CANNOT DELETE ALL FILES</source>
        <comment>STR_FL_CR_006_07_01</comment>
        <translation>IMPOSSIBILE ELIMINARE TUTTI I FILE</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Cannot delete all files because one or more of the selected files is in use.</source>
        <comment>STR_FL_CR_006_07_02</comment>
        <translation>Impossibile eliminare tutti i file perché uno o più dei file selezionati sono in uso.</translation>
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
        <translation>Esporta dati GPS</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Files Not Supported</source>
        <comment>STR_FL_CR_002_04_01</comment>
        <translation>File non supportati</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>You can only import videos into your library that were recorded using a Korvane camera. Photos and other videos are not supported.</source>
        <comment>STR_FL_CR_002_04_02</comment>
        <translation>Puoi importare nella libreria solo video registrati con una videocamera Korvane. Foto e altri video non sono supportati.</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Import Supported Files</source>
        <comment>STR_FL_CR_002_04_04</comment>
        <translation>Importa file supportati</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Cancel</source>
        <comment>STR_FL_CR_002_04_03</comment>
        <translation>Annulla</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Import Duplicates</source>
        <comment>STR_FL_CR_002_05_05</comment>
        <translation>Importa duplicati</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>You’ve selected files that are already in your video library. Are you sure you want to import the files again?</source>
        <comment>STR_FL_CR_002_05_06</comment>
        <translation>Hai selezionato file già presenti nella tua libreria video. Vuoi davvero importarli di nuovo?</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Import</source>
        <comment>STR_FL_CR_002_05_08</comment>
        <translation>Importa</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Cancel</source>
        <comment>STR_FL_CR_002_05_07</comment>
        <translation>Annulla</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Import Duplicates</source>
        <comment>STR_FL_CR_002_05_01</comment>
        <translation>Importa duplicati</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>You&apos;ve selected files that are already in your video library. Do you want to import only new files or all the files?</source>
        <comment>STR_FL_CR_002_05_02</comment>
        <translation>Hai selezionato file già presenti nella tua libreria video. Vuoi importare solo i nuovi file o tutti i file?</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Import All Files</source>
        <comment>STR_FL_CR_002_05_04</comment>
        <translation>Importa tutti i file</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Import New Files</source>
        <comment>STR_FL_CR_002_05_03</comment>
        <translation>Importa nuovi file</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Stop Import</source>
        <comment>STR_FL_CR_002_06_01</comment>
        <translation>Interrompi importazione</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>You are currently importing files from your memory card into your video library. Are you sure you want to stop?</source>
        <comment>STR_FL_CR_002_06_02</comment>
        <translation>Stai importando file dalla scheda di memoria nella tua libreria video. Vuoi davvero interrompere?</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Yes</source>
        <comment>STR_FL_CR_002_06_04</comment>
        <translation>Sì</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>No</source>
        <comment>STR_FL_CR_002_06_03</comment>
        <translation>No</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Import Complete</source>
        <comment>STR_FL_CR_002_07_01</comment>
        <translation>Importazione completata</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Your files have been imported. Do you want to keep the original files on your memory card?</source>
        <comment>STR_FL_CR_002_07_02</comment>
        <translation>I tuoi file sono stati importati. Vuoi mantenere i file originali sulla scheda di memoria?</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Keep</source>
        <comment>STR_FL_CR_002_07_04</comment>
        <translation>Mantieni</translation>
    </message>
    <message>
        <location filename="../pages/CameraView.cpp"/>
        <source>Delete</source>
        <comment>STR_FL_CR_002_07_03</comment>
        <translation>Elimina</translation>
    </message>
</context>
<context>
    <name>Varnesk::DeleteProgressDialog</name>
    <message>
        <location filename="../DeleteProgressDialog.cpp" line="14"/>
        <source>DELETING FILES</source>
        <comment>STR_FL_CR_006_06_01</comment>
        <translation>ELIMINAZIONE FILE</translation>
    </message>
    <message>
        <location filename="../DeleteProgressDialog.cpp" line="15"/>
        <source>Deleting</source>
        <comment>STR_FL_CR_006_06_02</comment>
        <translation>Eliminazione</translation>
    </message>
</context>
<context>
    <name>Varnesk::ExportFailureText</name>
    <message>
        <location filename="../export/ExportFailureText.cpp"/>
        <source>The file &quot;%1&quot; could not be read.</source>
        <comment>5A0E7C3B-16D4-4F92-B8A1-3E6D9C2F7084</comment>
        <translation>Impossibile leggere il file &quot;%1&quot;.</translation>
    </message>
    <message>
        <location filename="../export/ExportFailureText.cpp"/>
        <source>The disk is full at %1.</source>
        <comment>E3B71D26-8C04-4A5F-9D2E-71F0A6C84B93</comment>
        <translation>Il disco è pieno in %1.</translation>
    </message>
    <message>
        <location filename="../export/ExportFailureText.cpp"/>
        <source>Nothing could be written into %1.</source>
        <comment>9D4C2A81-E67B-4035-A1F8-2B5E90D3C746</comment>
        <translation>Impossibile scrivere in %1.</translation>
    </message>
    <message>
        <location filename="../export/ExportFailureText.cpp"/>
        <source>The sensor data of &quot;%1&quot; could not be read: the video holds none, or it is damaged.</source>
        <comment>B7D2E9A4-5C13-4E86-9F0B-3A6C1D8E27F5</comment>
        <translation>Impossibile leggere i dati dei sensori di &quot;%1&quot;: il video non ne contiene oppure sono danneggiati.</translation>
    </message>
    <message>
        <location filename="../export/ExportFailureText.cpp"/>
        <source>The video &quot;%1&quot; ends before the end of its clip: the file is shorter than it was when the clip was made. Shorten the clip or remove it.</source>
        <comment>4F91C6B0-2A7D-4D35-8E1C-B05A73F9D642</comment>
        <translation>Il video &quot;%1&quot; termina prima della fine della sua clip: il file è più corto di quando la clip è stata creata. Accorcia la clip o rimuovila.</translation>
    </message>
    <message>
        <location filename="../export/ExportFailureText.cpp"/>
        <source>The clip &quot;%1&quot; cannot be joined to the others: it is not encoded as the first clip is (%2).</source>
        <comment>C2E85A17-9B3F-4D60-A7E4-58F1B0D93C26</comment>
        <translation>Il clip «%1» non può essere unito agli altri: non è codificato come il primo clip (%2).</translation>
    </message>
</context>
<context>
    <name>Varnesk::ExternalMediaImporter</name>
    <message>
        <location filename="../ExternalMediaImporter.cpp" line="22"/>
        <source>IMPORT EXTERNAL MEDIA</source>
        <comment>E82266DC-8E5D-4287-9BF6-09329B123AF4</comment>
        <translation>IMPORTA FILE MULTIMEDIALI ESTERNI</translation>
    </message>
    <message>
        <location filename="../ExternalMediaImporter.cpp" line="137"/>
        <source>INVALID FILES SELECTED</source>
        <comment>E184594C-BC38-4813-B0E6-C2004E53087F</comment>
        <translation>FILE NON VALIDI SELEZIONATI</translation>
    </message>
    <message>
        <location filename="../ExternalMediaImporter.cpp" line="138"/>
        <source>Some of the selected files are not valid Korvane Ostrel files.</source>
        <comment>F0ADDB80-07D2-43EE-99E0-5EFBB28B488B</comment>
        <translation>Alcuni dei file selezionati non sono file Korvane Ostrel validi.</translation>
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
        <translation>Importazione</translation>
    </message>
</context>
<context>
    <name>Varnesk::FullScreenablePhotoPreview</name>
    <message>
        <location filename="../FullScreenablePhotoPreview.cpp"/>
        <source>Exit full screen</source>
        <comment>STR_G_DT_004_16</comment>
        <translation>Esci da schermo intero</translation>
    </message>
    <message>
        <location filename="../FullScreenablePhotoPreview.cpp"/>
        <source>Full screen</source>
        <comment>STR_G_DT_004_15</comment>
        <translation>Schermo intero</translation>
    </message>
</context>
<context>
    <name>Varnesk::HighlightExporter</name>
    <message>
        <location filename="../export/HighlightExporter.cpp"/>
        <source>Export highlights</source>
        <comment>e452f5b1-8a59-4225-bf3b-e9a72916330e</comment>
        <translation>Esporta highlight</translation>
    </message>
    <message>
        <location filename="../export/HighlightExporter.cpp"/>
        <source>EXPORT HIGHLIGHTS</source>
        <comment>STR_FL_CR_007_03A_01</comment>
        <translation>ESPORTA HIGHLIGHT</translation>
    </message>
    <message>
        <location filename="../export/HighlightExporter.cpp"/>
        <source>Exporting</source>
        <comment>STR_FL_CR_007_03A_02</comment>
        <translation>Esportazione</translation>
    </message>
    <message>
        <location filename="../export/HighlightExporter.cpp"/>
        <source>%1 of %2 highlights could not be exported.</source>
        <comment>f4d51fd0-64cb-41e1-b3b8-ff686e39abdc</comment>
        <translation>Non è stato possibile esportare %1 highlight su %2.</translation>
    </message>
    <message>
        <location filename="../export/HighlightExporter.cpp"/>
        <source>%1 of %2 exported</source>
        <comment>7C1F5B2E-90A3-4D68-B4E7-2A6D18F0C953</comment>
        <translation>%1 di %2 esportati</translation>
    </message>
</context>
<context>
    <name>Varnesk::HighlightListView</name>
    <message>
        <location filename="../HighlightListView.cpp"/>
        <source>Add to Story</source>
        <comment>STR_FL_CR_005_01_01</comment>
        <translation>Aggiungi alla storia</translation>
    </message>
    <message>
        <location filename="../HighlightListView.cpp"/>
        <source>Share</source>
        <comment>STR_FL_CR_005_01_06</comment>
        <translation>Condividi</translation>
    </message>
    <message>
        <location filename="../HighlightListView.cpp"/>
        <source>Delete</source>
        <comment>STR_FL_CR_005_01_02</comment>
        <translation>Elimina</translation>
    </message>
</context>
<context>
    <name>Varnesk::HighlightsView</name>
    <message>
        <location filename="../highlights/HighlightsView.cpp"/>
        <source>HIGHLIGHTS</source>
        <comment>STR_FL_CR_007_02_06</comment>
        <translation>HIGHLIGHT</translation>
    </message>
    <message>
        <location filename="../highlights/HighlightsView.cpp"/>
        <source>Select highlights to add to your story</source>
        <comment>STR_FL_CR_007_02_07</comment>
        <translation>Seleziona gli highlight da aggiungere alla tua storia</translation>
    </message>
    <message>
        <location filename="../highlights/HighlightsView.cpp"/>
        <source>Highlights are the best bits of your recordings. As soon as you&apos;ve imported videos, 
we&apos;ll be able to detect your highlights automatically.
You can also manually tag highlights whilst recording 
by pressing the star button on your camera.</source>
        <comment>STR_FL_CR_007_01_02</comment>
        <translation>Gli highlight sono i momenti migliori delle tue registrazioni. Appena avrai importato dei video, 
potremo rilevare i tuoi highlight automaticamente.
Puoi anche segnare gli highlight durante la registrazione 
premendo il pulsante stella della videocamera.</translation>
    </message>
    <message>
        <location filename="../highlights/HighlightsView.cpp"/>
        <source>Highlights are the best bits of your recordings. We haven&apos;t been able to find 
any highlights in your footage yet.
You can also manually tag highlights whilst recording 
by pressing the star button on your camera.</source>
        <comment>STR_FL_CR_007_01_03</comment>
        <translation>Gli highlight sono i momenti migliori delle tue registrazioni. Non abbiamo ancora trovato 
nessun highlight nei tuoi filmati.
Puoi anche segnare gli highlight durante la registrazione 
premendo il pulsante stella della videocamera.</translation>
    </message>
    <message>
        <location filename="../highlights/HighlightsView.cpp"/>
        <source>Date</source>
        <comment>a5d37576-8968-49a5-830c-a16468f55f58</comment>
        <translation>Data</translation>
    </message>
    <message>
        <location filename="../highlights/HighlightsView.cpp"/>
        <source>Videos</source>
        <comment>7a569f1a-f22c-44c1-acc3-69e6b488f3be</comment>
        <translation>Video</translation>
    </message>
</context>
<context>
    <name>Varnesk::LibraryImporter</name>
    <message>
        <location filename="../LibraryImporter.cpp" line="367"/>
        <source>Import Interrupted</source>
        <comment>FL_CR_002_08_1</comment>
        <translation>Importazione interrotta</translation>
    </message>
    <message>
        <location filename="../LibraryImporter.cpp" line="368"/>
        <source>We haven&apos;t been able to import all of the selected files. Please make sure your memory card is inserted and you have enough space on your computer.</source>
        <comment>FL_CR_002_08_2</comment>
        <translation>Non è stato possibile importare tutti i file selezionati. Assicurati che la scheda di memoria sia inserita e che sul computer ci sia spazio sufficiente.</translation>
    </message>
    <message>
        <location filename="../LibraryImporter.cpp" line="372"/>
        <source>Import Failed</source>
        <comment>FL_CR_002_08_4</comment>
        <translation>Importazione non riuscita</translation>
    </message>
    <message>
        <location filename="../LibraryImporter.cpp" line="373"/>
        <source>The import could not start because no folder could be created in the library. Please make sure the library folder exists and you are allowed to write to it.</source>
        <comment>FL_CR_002_08_5</comment>
        <translation>Non è stato possibile avviare l&apos;importazione perché non è stato possibile creare una cartella nella libreria. Assicurati che la cartella della libreria esista e di avere i permessi di scrittura.</translation>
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
        <translation>VIDEO</translation>
    </message>
    <message>
        <source>PHOTOS</source>
        <comment>STR_FL_CR_006_01_05</comment>
        <translation>FOTO</translation>
    </message>
    <message>
        <source>HIGHLIGHTS</source>
        <comment>STR_FL_CR_007_01_01</comment>
        <translation>HIGHLIGHT</translation>
    </message>
    <message>
        <source>MY STORY</source>
        <comment>FL_CR_009_04</comment>
        <translation>LA MIA STORIA</translation>
    </message>
    <message>
        <source>KORVANE OSTREL MORVEL</source>
        <comment>STR_FL_CR_004_02_01</comment>
        <translation>KORVANE OSTREL MORVEL</translation>
    </message>
    <message>
        <source>Are you sure you want to close Korvane Ostrel Morvel?</source>
        <comment>STR_FL_CR_004_02_02</comment>
        <translation>Chiudere davvero Korvane Ostrel Morvel?</translation>
    </message>
    <message>
        <source>Yes</source>
        <comment>STR_FL_CR_004_02_04</comment>
        <translation>Sì</translation>
    </message>
    <message>
        <source>No</source>
        <comment>STR_FL_CR_004_02_03</comment>
        <translation>No</translation>
    </message>
    <message>
        <source>Import</source>
        <comment>1E1BEE79-B13F-4B34-9628-FFB6CF146F66</comment>
        <translation>Importa</translation>
    </message>
    <message>
        <source>Media files</source>
        <comment>81D2DE4A-4C0E-423B-BC81-C0B49D76B73E</comment>
        <translation>File multimediali</translation>
    </message>
    <message>
        <location filename="../main-window/MainWindow.cpp"/>
        <source>A story export is running: quit and cancel it?</source>
        <comment>0E7B3C58-91A4-4F2D-8D6E-C2B15A9F4703</comment>
        <translation>È in corso un&apos;esportazione della storia: uscire e annullarla?</translation>
    </message>
    <message>
        <location filename="../main-window/MainWindow.cpp"/>
        <source>A highlight export is running: quit and cancel it?</source>
        <comment>A5C09D71-3E28-4B6F-9F14-7D80E2B6C395</comment>
        <translation>È in corso un&apos;esportazione di highlight: uscire e annullarla?</translation>
    </message>
    <message>
        <location filename="../main-window/MainWindow.cpp"/>
        <source>Files are being checked for an import: quit and cancel it?</source>
        <comment>6F1E84B2-0D97-4C3A-B5E8-93A27C4D1F60</comment>
        <translation>Verifica dei file per un&apos;importazione in corso: uscire e annullarla?</translation>
    </message>
    <message>
        <location filename="../main-window/MainWindow.cpp"/>
        <source>An export, import or update is running on the %1 page: quit and cancel it?</source>
        <comment>C83D2F05-7A61-4E9B-A0C4-5B16E8D9F273</comment>
        <translation>È in corso un&apos;esportazione, un&apos;importazione o un aggiornamento nella pagina %1: uscire e annullarlo?</translation>
    </message>
</context>
<context>
    <name>Varnesk::MediaListView</name>
    <message>
        <location filename="../media-views/MediaListView.cpp"/>
        <source>Delete</source>
        <comment>STR_FL_CR_005_01_02</comment>
        <translation>Elimina</translation>
    </message>
    <message>
        <location filename="../media-views/MediaListView.cpp"/>
        <source>Export GPS Data</source>
        <comment>STR_FL_CR_005_01_03b</comment>
        <translation>Esporta dati GPS</translation>
    </message>
</context>
<context>
    <name>Varnesk::MyLibraryPhotosView</name>
    <message>
        <location filename="../pages/MyLibraryPhotosView.cpp"/>
        <source>PHOTOS</source>
        <comment>STR_FL_CR_006_01_05</comment>
        <translation>FOTO</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryPhotosView.cpp"/>
        <source>View your photos</source>
        <comment>STR_FL_CR_006_01_08</comment>
        <translation>Guarda le tue foto</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryPhotosView.cpp"/>
        <source>There are no photos in your library!
 Take your Ostrel on an adventure and make some great action shots.</source>
        <comment>STR_FL_CR_006_01_06</comment>
        <translation>Non ci sono foto nella tua libreria!
 Porta la tua Ostrel all'avventura e scatta delle fantastiche foto d'azione.</translation>
    </message>
</context>
<context>
    <name>Varnesk::MyLibraryVideosView</name>
    <message>
        <location filename="../pages/MyLibraryVideosView.cpp"/>
        <source>VIDEOS</source>
        <comment>STR_FL_CR_006_01_03</comment>
        <translation>VIDEO</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryVideosView.cpp"/>
        <source>View your videos</source>
        <comment>STR_FL_CR_006_01_07</comment>
        <translation>Guarda i tuoi video</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryVideosView.cpp"/>
        <source>There are no videos in your library!
Take your Ostrel on an adventure and make some great action shots.</source>
        <comment>STR_FL_CR_006_01_04</comment>
        <translation>Non ci sono video nella tua libreria!
Porta la tua Ostrel all'avventura e gira delle fantastiche riprese d'azione.</translation>
    </message>
</context>
<context>
    <name>Varnesk::MyLibraryView</name>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Sort by</source>
        <comment>STR_FL_CR_006_02_01</comment>
        <translation>Ordina per</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Date</source>
        <comment>STR_FL_CR_006_02_02</comment>
        <translation>Data</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Import Date</source>
        <comment>STR_FL_CR_006_02_03</comment>
        <translation>Data di importazione</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Location</source>
        <comment>STR_FL_CR_006_02_05</comment>
        <translation>Luogo</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Event</source>
        <comment>STR_FL_CR_006_02_04</comment>
        <translation>Evento</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Deselect All</source>
        <comment>STR_FL_CR_004_03_06</comment>
        <translation>Deseleziona tutto</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Select All</source>
        <comment>STR_FL_CR_004_03_05</comment>
        <translation>Seleziona tutto</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Delete</source>
        <comment>STR_FL_CR_002_01_03</comment>
        <translation>Elimina</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>DELETE FILE</source>
        <comment>STR_FL_CR_006_04_01</comment>
        <translation>ELIMINA FILE</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Are you sure you want to delete this file?</source>
        <comment>STR_FL_CR_006_04_02</comment>
        <translation>Vuoi davvero eliminare questo file?</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>DELETE FILES</source>
        <comment>STR_FL_CR_006_04_05</comment>
        <translation>ELIMINA FILE</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Are you sure you want to delete these files?</source>
        <comment>STR_FL_CR_006_04_06</comment>
        <translation>Vuoi davvero eliminare questi file?</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Yes</source>
        <comment>STR_FL_CR_006_04_04</comment>
        <translation>Sì</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>No</source>
        <comment>STR_FL_CR_006_04_03</comment>
        <translation>No</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>CANNOT DELETE ALL FILES</source>
        <comment>STR_FL_CR_006_07_01</comment>
        <translation>IMPOSSIBILE ELIMINARE TUTTI I FILE</translation>
    </message>
    <message>
        <location filename="../pages/MyLibraryView.cpp"/>
        <source>Cannot delete all files because one or more of the selected files is in use.</source>
        <comment>STR_FL_CR_006_07_02</comment>
        <translation>Impossibile eliminare tutti i file perché uno o più dei file selezionati sono in uso.</translation>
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
        <translation>Esporta dati GPS</translation>
    </message>
</context>
<context>
    <name>Varnesk::OverlayChooser</name>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Speedy Devil</source>
        <comment>STR_FL_CR_009_04_03</comment>
        <translation>Diavolo veloce</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Show your speed</source>
        <comment>STR_FL_CR_009_04_04</comment>
        <translation>Mostra la tua velocità</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Trailblazer</source>
        <comment>STR_FL_CR_009_04_16</comment>
        <translation>Apripista</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Show your GPS trace</source>
        <comment>STR_FL_CR_009_04_17</comment>
        <translation>Mostra la tua traccia GPS</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Superhero</source>
        <comment>STR_FL_CR_009_04_05</comment>
        <translation>Supereroe</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Show your G-Force</source>
        <comment>STR_FL_CR_009_04_06</comment>
        <translation>Mostra la tua forza G</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Stuntpilot</source>
        <comment>STR_FL_CR_009_04_13</comment>
        <translation>Pilota acrobatico</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Show your 3D G-Force</source>
        <comment>STR_FL_CR_009_04_14</comment>
        <translation>Mostra la tua forza G in 3D</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>King of the Hill</source>
        <comment>STR_FL_CR_009_04_08</comment>
        <translation>Re della montagna</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Show your altitude</source>
        <comment>STR_FL_CR_009_04_09</comment>
        <translation>Mostra la tua altitudine</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Cardio Crusher</source>
        <comment>STR_FL_CR_009_04_10</comment>
        <translation>Campione di cardio</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Show your heart rate</source>
        <comment>STR_FL_CR_009_04_11</comment>
        <translation>Mostra la tua frequenza cardiaca</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Overlay Overload!</source>
        <comment>STR_FL_CR_009_04_18</comment>
        <translation>Sovraccarico di sovrapposizioni!</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Create your own group of overlays</source>
        <comment>STR_FL_CR_009_04_19</comment>
        <translation>Crea il tuo gruppo di sovrapposizioni</translation>
    </message>
    <message>
        <location filename="../story/OverlayChooser.cpp"/>
        <source>Select an overlay</source>
        <comment>STR_FL_CR_009_04_01</comment>
        <translation>Seleziona una sovrapposizione</translation>
    </message>
</context>
<context>
    <name>Varnesk::ProgressDialog</name>
    <message>
        <location filename="../ProgressDialog.cpp"/>
        <source>completed</source>
        <comment>FL_CR_009_07_04</comment>
        <translation>completato</translation>
    </message>
</context>
<context>
    <name>Varnesk::SDCardSideMenuButton</name>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>Eject</source>
        <comment>STR_FL_CR_005_03_01</comment>
        <translation>Espelli</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>Format</source>
        <comment>STR_FL_CR_005_03_02</comment>
        <translation>Formatta</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>Importing...</source>
        <comment>STR_FL_CR_002_02_02</comment>
        <translation>Importazione...</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>Ejecting...</source>
        <comment>FL_CR_005_07_1</comment>
        <translation>Espulsione...</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>Formatting...</source>
        <comment>FL_CR_005_08_1</comment>
        <translation>Formattazione...</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>CAN&apos;T EJECT SD CARD</source>
        <comment>FL_CR_005_09_1</comment>
        <translation>IMPOSSIBILE ESPELLERE LA SCHEDA SD</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>The SD card can&apos;t be ejected because it is currently in use.</source>
        <comment>FL_CR_005_09_2</comment>
        <translation>La scheda SD non può essere espulsa perché è in uso.</translation>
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
        <translation>IMPOSSIBILE FORMATTARE LA SCHEDA SD</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>The SD card can&apos;t be formatted because it is currently in use.</source>
        <comment>FL_CR_005_10_2</comment>
        <translation>La scheda SD non può essere formattata perché è in uso.</translation>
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
        <translation>Vuoi davvero formattare la scheda SD? Tutti i contenuti memorizzati verranno cancellati.</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>Format</source>
        <comment>STR_FL_CR_005_05_04</comment>
        <translation>Formatta</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>Cancel</source>
        <comment>STR_FL_CR_005_05_03</comment>
        <translation>Annulla</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>PROBLEM FORMATTING SD CARD</source>
        <comment>STR_FL_CR_005_06_01</comment>
        <translation>PROBLEMA DURANTE LA FORMATTAZIONE DELLA SCHEDA SD</translation>
    </message>
    <message>
        <location filename="../main-window/SDCardSideMenuButton.cpp"/>
        <source>Something went wrong while formatting your SD card. Please make sure the SD card is inserted and try again.</source>
        <comment>STR_FL_CR_005_06_02</comment>
        <translation>Si è verificato un errore durante la formattazione della scheda SD. Assicurati che la scheda SD sia inserita e riprova.</translation>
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
        <translation>Espulsione della scheda SD non riuscita.</translation>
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
        <translation>ESPORTAZIONE DATI GPS</translation>
    </message>
    <message>
        <location filename="../export/SensorDataExporter.cpp"/>
        <source>Exporting</source>
        <comment>FL_CR_005_12_02</comment>
        <translation>Esportazione</translation>
    </message>
    <message>
        <location filename="../export/SensorDataExporter.cpp"/>
        <source>%1 of %2 media could not be exported.</source>
        <comment>9c3e6f0a-2b7d-4e85-a1c4-5d8f7b2e6a13</comment>
        <translation>Non è stato possibile esportare %1 di %2 file multimediali.</translation>
    </message>
</context>
<context>
    <name>Varnesk::SettingsView</name>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Changes will take effect when you next start Korvane Ostrel Morvel.</source>
        <comment>STR_FL_CR_003_02_11a</comment>
        <translation>Le modifiche avranno effetto al prossimo avvio di Korvane Ostrel Morvel.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Checking</source>
        <comment>STR_FL_CR_003_02_24</comment>
        <translation>Verifica in corso</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Downloading</source>
        <comment>STR_FL_CR_003_02_25</comment>
        <translation>Download in corso</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Updating</source>
        <comment>7884eac3-d04e-49fd-b438-ec648b5c7601</comment>
        <translation>Aggiornamento in corso</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Installing</source>
        <comment>50fd5562-b271-4f40-979e-01da785fadd7</comment>
        <translation>Installazione in corso</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Your Ostrel camera is up-to-date.</source>
        <comment>STR_FL_CR_003_02_26</comment>
        <translation>La tua fotocamera Ostrel è aggiornata.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Ostrel Morvel is up-to-date.</source>
        <comment>STR_FL_CR_003_03_28</comment>
        <translation>Ostrel Morvel è aggiornato.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Version</source>
        <comment>STR_FL_CR_003_02_27</comment>
        <translation>Versione</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>OSTREL MORVEL UPDATE</source>
        <comment>STR_FL_CR_000_13_1</comment>
        <translation>AGGIORNAMENTO DI OSTREL MORVEL</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>A newer version of Ostrel Morvel is available. Would you like to download it now?</source>
        <comment>STR_FL_CR_000_13_2</comment>
        <translation>È disponibile una versione più recente di Ostrel Morvel. Vuoi scaricarla ora?</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Download</source>
        <comment>STR_FL_CR_000_13_4</comment>
        <translation>Scarica</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Later</source>
        <comment>STR_FL_CR_000_13_3</comment>
        <translation>Più tardi</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>We&apos;ve prepared the latest update for Korvane Ostrel Morvel. Installing this update will restart the application.</source>
        <comment>STR_FL_CR_003_07_02</comment>
        <translation>Abbiamo preparato l&apos;ultimo aggiornamento di Korvane Ostrel Morvel. L&apos;installazione riavvierà l&apos;applicazione.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Update Now</source>
        <comment>STR_FL_CR_003_07_05</comment>
        <translation>Aggiorna ora</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>Update Later</source>
        <comment>STR_FL_CR_003_07_03</comment>
        <translation>Aggiorna più tardi</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>This copy of Korvane Ostrel Morvel cannot install updates itself. The update was saved as %1.</source>
        <comment>c2f0a4e1-5b7d-4f0e-9a51-3d1e8b6c7f20</comment>
        <translation>Questa copia di Korvane Ostrel Morvel non può installare gli aggiornamenti da sola. L&apos;aggiornamento è stato salvato come %1.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsView.cpp"/>
        <source>The update was installed, but Korvane Ostrel Morvel could not be started again. Please close it and start it yourself.</source>
        <comment>d408730e-501b-4116-81e4-12c7e4a8b3dc</comment>
        <translation>L'aggiornamento è stato installato, ma non è stato possibile riavviare Korvane Ostrel Morvel. Chiudilo e avvialo manualmente.</translation>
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
        <translation>Impossibile installare l&apos;aggiornamento. Korvane Ostrel Morvel continua come prima; puoi riprovare con il pulsante di aggiornamento nelle Impostazioni.</translation>
    </message>
</context>
<context>
    <name>Varnesk::SoundtrackFileBrowser</name>
    <message>
        <location filename="../story/SoundtrackFileBrowser.cpp"/>
        <source>Back</source>
        <comment>STR_G_DT_004_10_2</comment>
        <translation>Indietro</translation>
    </message>
</context>
<context>
    <name>Varnesk::StoryExport</name>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>CREATING YOUR STORY</source>
        <comment>FL_CR_009_07_01</comment>
        <translation>CREAZIONE DELLA TUA STORIA</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>OOPS, SOMETHING WENT WRONG</source>
        <comment>FL_CR_009_07_06</comment>
        <translation>OPS, QUALCOSA È ANDATO STORTO</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>Something went wrong while we were trying to create your movie. Please try again.</source>
        <comment>FL_CR_009_07_07</comment>
        <translation>Qualcosa è andato storto durante la creazione del tuo filmato. Riprova.</translation>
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
        <translation>IL FILE ESISTE GIÀ</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>A file named &quot;%1&quot; already exists. Do you want to replace it?</source>
        <comment>3F6E9A52-81C7-4D0B-A2E4-6B5D17C9F083</comment>
        <translation>Esiste già un file chiamato «%1». Vuoi sostituirlo?</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>Yes</source>
        <comment>C4A81F27-9B3E-4E56-8D1A-0F72E5B6A349</comment>
        <translation>Sì</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>No</source>
        <comment>5B92D7E0-3C18-4A6F-B1E5-97D2A40C6E8B</comment>
        <translation>No</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>CLIPS MISSING</source>
        <comment>9E4B7C21-6D3A-4F85-B0C2-1A7E5D93F604</comment>
        <translation>CLIP MANCANTI</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>%1 clips of this story are missing: export the rest?</source>
        <comment>2C7F0A94-B5E1-4D38-9A6C-E81F43B7D250</comment>
        <translation>Mancano %1 clip di questa storia: esportare il resto?</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>Export</source>
        <comment>6A1D8E53-0F4C-4B97-A2E6-5C39B8D71F0E</comment>
        <translation>Esporta</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>Cancel</source>
        <comment>D85E2B1F-7A60-4C3D-9B14-0E6F92A4C7B8</comment>
        <translation>Annulla</translation>
    </message>
    <message>
        <location filename="../story/private/StoryExport.cpp"/>
        <source>Your story was made without its outro: the outro movie &quot;%1&quot; could not be read.</source>
        <comment>2D6B9E41-8F03-4A7C-9C15-E4A07B3D68F2</comment>
        <translation>La tua storia è stata creata senza il finale: impossibile leggere il video finale &quot;%1&quot;.</translation>
    </message>
</context>
<context>
    <name>Varnesk::StoryStrip</name>
    <message>
        <location filename="../story/StoryStrip.cpp"/>
        <source>Select a Soundtrack</source>
        <comment>STR_FL_CR_009_04_07</comment>
        <translation>Seleziona una colonna sonora</translation>
    </message>
    <message>
        <location filename="../story/StoryStrip.cpp"/>
        <source>Remove</source>
        <comment>STR_FL_CR_009_04_20</comment>
        <translation>Rimuovi</translation>
    </message>
    <message>
        <location filename="../story/StoryStrip.cpp"/>
        <source>Video missing</source>
        <comment>7B3E9D04-2F61-4A8C-B5D7-E1C08A46F293</comment>
        <translation>Video mancante</translation>
    </message>
    <message>
        <location filename="../story/StoryStrip.cpp"/>
        <source>Soundtrack missing: %1</source>
        <comment>1F84C6A2-93D5-4E07-8B3A-5D2E70F9C1B6</comment>
        <translation>Colonna sonora mancante: %1</translation>
    </message>
    <message>
        <location filename="../story/StoryStrip.cpp"/>
        <source>%1 more clips are saved but not loaded</source>
        <comment>E40A7C95-1B28-4D6F-A3C9-72F5D8E06B14</comment>
        <translation>Altre %1 clip sono salvate ma non caricate</translation>
    </message>
</context>
<context>
    <name>VideoPresenter</name>
    <message>
        <location filename="../highlights/VideoView.ui"/>
        <source>Add a highlight</source>
        <comment>STR_G_DT_004_12</comment>
        <translation>Aggiungi un highlight</translation>
    </message>
    <message>
        <location filename="../highlights/VideoView.ui"/>
        <source>Add to My Story</source>
        <comment>STR_G_DT_004_3</comment>
        <translation>Aggiungi alla Mia storia</translation>
    </message>
    <message>
        <location filename="../highlights/VideoView.ui"/>
        <source>Share</source>
        <comment>STR_G_DT_004_4</comment>
        <translation>Condividi</translation>
    </message>
    <message>
        <location filename="../highlights/VideoView.ui"/>
        <source>Remove highlight</source>
        <comment>STR_G_DT_004_5</comment>
        <translation>Rimuovi highlight</translation>
    </message>
</context>
<context>
    <name>CrashReportDialog</name>
    <message>
        <location filename="../app/CrashReportDialog.ui"/>
        <source>Submit Crash Report</source>
        <comment>c6359c55-6b17-4d6e-b223-a6dbb6e265a6</comment>
        <translation>Invia rapporto arresto anomalo</translation>
    </message>
    <message>
        <location filename="../app/CrashReportDialog.ui"/>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;A PREVIOUS INSTANCE OF KORVANE OSTREL MORVEL ENCOUNTERED A PROBLEM&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <comment>FL_CR_008_03_1</comment>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;UN'ISTANZA PRECEDENTE DI KORVANE OSTREL MORVEL HA RISCONTRATO UN PROBLEMA&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <location filename="../app/CrashReportDialog.ui"/>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;A report has been generated. Would you like to send it to Korvane to help find a future solution and fix to the problem?&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <comment>FL_CR_008_03_2</comment>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;È stato generato un rapporto. Desideri inviarlo a Korvane per aiutare a trovare una soluzione futura e correggere il problema?&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <location filename="../app/CrashReportDialog.ui"/>
        <source>Cancel</source>
        <comment>FL_CR_008_03_3</comment>
        <translation>Annulla</translation>
    </message>
    <message>
        <location filename="../app/CrashReportDialog.ui"/>
        <source>Send Report</source>
        <comment>FL_CR_008_03_4</comment>
        <translation>Invia rapporto</translation>
    </message>
</context>
<context>
    <name>Varnesk::CrashReportDialog</name>
    <message>
        <location filename="../app/CrashReportDialog.cpp"/>
        <source>Crash report</source>
        <translation>Rapporto arresto anomalo</translation>
    </message>
    <message>
        <location filename="../app/CrashReportDialog.cpp"/>
        <source>Failed to collect crash report data.</source>
        <translation>Impossibile raccogliere i dati del rapporto di arresto anomalo.</translation>
    </message>
    <message>
        <location filename="../app/CrashReportDialog.cpp"/>
        <source>The crash report could not be sent. Please check your Internet connection.</source>
        <translation>Impossibile inviare il rapporto di arresto anomalo. Controlla la connessione a Internet.</translation>
    </message>
</context>
<context>
    <name>EmptyStoryView</name>
    <message>
        <location filename="../story/EmptyStoryView.ui"/>
        <source>CREATE A STORY</source>
        <comment>STR_FL_CR_009_01_01</comment>
        <translation>CREA UNA STORIA</translation>
    </message>
    <message>
        <location filename="../story/EmptyStoryView.ui"/>
        <source>Add Highlights</source>
        <comment>STR_FL_CR_009_01_03</comment>
        <translation>Aggiungi momenti salienti</translation>
    </message>
    <message>
        <location filename="../story/EmptyStoryView.ui"/>
        <source>I Feel Lucky</source>
        <comment>STR_FL_CR_009_01_04</comment>
        <translation>Mi sento fortunato</translation>
    </message>
    <message>
        <location filename="../story/EmptyStoryView.ui"/>
        <source>Loading ...</source>
        <comment>649308b8-e3b6-4b5e-a6b9-99a561981857</comment>
        <translation>Caricamento ...</translation>
    </message>
</context>
<context>
    <name>MyMoviePresenter</name>
    <message>
        <location filename="../story/MyMovieView.ui"/>
        <source>Delete</source>
        <comment>STR_G_DT_004_6</comment>
        <translation>Elimina</translation>
    </message>
    <message>
        <location filename="../story/MyMovieView.ui"/>
        <source>Create</source>
        <comment>STR_FL_CR_009_04_12</comment>
        <translation>Crea</translation>
    </message>
    <message>
        <location filename="../story/MyMovieView.ui"/>
        <source>Remove highlight</source>
        <comment>STR_G_DT_004_7</comment>
        <translation>Rimuovi momento saliente</translation>
    </message>
    <message>
        <location filename="../story/MyMovieView.ui"/>
        <source>Mute</source>
        <comment>STR_G_DT_004_8</comment>
        <translation>Disattiva audio</translation>
    </message>
    <message>
        <location filename="../story/MyMovieView.ui"/>
        <source>Add an overlay</source>
        <comment>STR_G_DT_004_9</comment>
        <translation>Aggiungi una sovrapposizione</translation>
    </message>
</context>
<context>
    <name>Varnesk::EmptyStoryView</name>
    <message>
        <location filename="../story/EmptyStoryView.cpp"/>
        <source>Create a story within minutes. Start adding highlights 
or if you feel lucky, let us select your highlights.</source>
        <comment>STR_FL_CR_009_01_02</comment>
        <translation>Crea una storia in pochi minuti. Inizia ad aggiungere momenti salienti 
oppure, se ti senti fortunato, lascia che li scegliamo noi.</translation>
    </message>
</context>
<context>
    <name>Varnesk::MyMovieView</name>
    <message>
        <location filename="../story/MyMovieView.cpp"/>
        <source>Highlights selected</source>
        <comment>STR_FL_CR_009_04_15</comment>
        <translation>Momenti salienti selezionati</translation>
    </message>
    <message>
        <location filename="../story/MyMovieView.cpp"/>
        <source>DELETE </source>
        <comment>FL_CR_009_06_1</comment>
        <translation>ELIMINA </translation>
    </message>
    <message>
        <location filename="../story/MyMovieView.cpp"/>
        <source>Are you sure you want to delete $NAME_OF_STORY#?</source>
        <comment>FL_CR_009_06_2</comment>
        <translation>Vuoi davvero eliminare $NAME_OF_STORY#?</translation>
    </message>
    <message>
        <location filename="../story/MyMovieView.cpp"/>
        <source>Delete</source>
        <comment>FL_CR_009_06_4</comment>
        <translation>Elimina</translation>
    </message>
    <message>
        <location filename="../story/MyMovieView.cpp"/>
        <source>Cancel</source>
        <comment>FL_CR_009_06_3</comment>
        <translation>Annulla</translation>
    </message>
</context>
<context>
    <name>Registration</name>
    <message>
        <location filename="../Registration.ui"/>
        <source>WELCOME</source>
        <comment>STR_FL_CR_000_09_01</comment>
        <translation>BENVENUTO</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>With Ostrel Morvel you can easily manage your originals and highlights, 
then create stories to share with your friends.</source>
        <comment>STR_FL_CR_000_09_02</comment>
        <translation>Con Ostrel Morvel puoi gestire facilmente i tuoi originali e i momenti salienti, 
poi creare storie da condividere con gli amici.</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Next</source>
        <comment>STR_FL_CR_000_09_03</comment>
        <translation>Avanti</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>JOIN THE KORVANE COMMUNITY</source>
        <comment>STR_FL_CR_000_01b_01</comment>
        <translation>UNISCITI ALLA COMMUNITY KORVANE</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Create a Fenwix account and become part of the team. Get software updates 
and be the first to learn about the great new features.</source>
        <comment>STR_FL_CR_000_01b_02</comment>
        <translation>Crea un account Fenwix ed entra a far parte del team. Ricevi gli aggiornamenti software 
e scopri per primo le nuove funzioni.</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>No thanks</source>
        <comment>STR_FL_CR_000_01b_03</comment>
        <translation>No, grazie</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Create account</source>
        <comment>STR_FL_CR_000_01b_04</comment>
        <translation>Crea account</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>CREATE ACCOUNT</source>
        <comment>STR_FL_CR_000_02a_01</comment>
        <translation>CREA ACCOUNT</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>I already have a Korvane Fenwix account.</source>
        <comment>STR_FL_CR_000_02a_03</comment>
        <translation>Ho già un account Korvane Fenwix.</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>First name</source>
        <comment>STR_FL_CR_000_02a_04a</comment>
        <translation>Nome</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Last name</source>
        <comment>STR_FL_CR_000_02a_04b</comment>
        <translation>Cognome</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Email</source>
        <comment>STR_FL_CR_000_02a_04c</comment>
        <translation>E-mail</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Password</source>
        <comment>STR_FL_CR_000_02a_04d</comment>
        <translation>Password</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Country</source>
        <comment>STR_FL_CR_000_02a_04e</comment>
        <translation>Paese</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Date of birth (MM/DD/YYYY)</source>
        <comment>STR_FL_CR_000_02b_01</comment>
        <translation>Data di nascita (MM/GG/AAAA)</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Gender</source>
        <comment>STR_FL_CR_000_02c_01</comment>
        <translation>Sesso</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Subscribe to Korvane news</source>
        <comment>STR_FL_CR_000_02a_06a</comment>
        <translation>Iscriviti alle novità Korvane</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Help us improve our products</source>
        <comment>STR_FL_CR_000_02a_06b</comment>
        <translation>Aiutaci a migliorare i nostri prodotti</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Learn how we use your information</source>
        <comment>STR_FL_CR_000_02a_05a</comment>
        <translation>Scopri come usiamo le tue informazioni</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Cancel</source>
        <comment>STR_FL_CR_000_02a_07a</comment>
        <translation>Annulla</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Create account</source>
        <comment>STR_FL_CR_000_02a_07b</comment>
        <translation>Crea account</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>LOG IN</source>
        <comment>STR_FL_CR_000_04_01</comment>
        <translation>ACCEDI</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>I don't have a Korvane Fenwix account</source>
        <comment>STR_FL_CR_000_04_02</comment>
        <translation>Non ho un account Korvane Fenwix</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Log in</source>
        <comment>STR_FL_CR_000_04_07b</comment>
        <translation>Accedi</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>I've forgotten my password</source>
        <comment>STR_FL_CR_000_04_05</comment>
        <translation>Ho dimenticato la password</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>RESET PASSWORD</source>
        <comment>STR_FL_CR_000_05a_01</comment>
        <translation>REIMPOSTA PASSWORD</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Enter your email address below to get an email with instructions for resetting your password.</source>
        <comment>STR_FL_CR_000_05a_02</comment>
        <translation>Inserisci il tuo indirizzo e-mail per ricevere le istruzioni per reimpostare la password.</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Email</source>
        <comment>STR_FL_CR_000_05a_04</comment>
        <translation>E-mail</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Back</source>
        <comment>STR_FL_CR_000_05a_03</comment>
        <translation>Indietro</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Send</source>
        <comment>STR_FL_CR_000_05a_05</comment>
        <translation>Invia</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>EMAIL SENT</source>
        <comment>STR_FL_CR_000_05c_01</comment>
        <translation>E-MAIL INVIATA</translation>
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
        <translation>TERMINI E CONDIZIONI</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>YOUR INFORMATION &amp; PRIVACY</source>
        <comment>STR_FL_CR_000_07b_01</comment>
        <translation>LE TUE INFORMAZIONI E LA PRIVACY</translation>
    </message>
    <message>
        <location filename="../Registration.ui"/>
        <source>Back</source>
        <comment>STR_FL_CR_000_07b_02</comment>
        <translation>Indietro</translation>
    </message>
</context>
<context>
    <name>Varnesk::RegistrationFlow</name>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>NO INTERNET CONNECTION</source>
        <comment>STR_FL_CR_000_12_1</comment>
        <translation>NESSUNA CONNESSIONE A INTERNET</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Please make sure you have an internet connection then try again.</source>
        <comment>STR_FL_CR_000_12_2</comment>
        <translation>Verifica la connessione a Internet e riprova.</translation>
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
        <translation>Vuoi condividere rapporti anonimi sugli arresti anomali e informazioni sull’app per aiutarci a migliorarla?</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Yes</source>
        <comment>STR_FL_CR_000_08_04</comment>
        <translation>Sì</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>No</source>
        <comment>STR_FL_CR_000_08_03</comment>
        <translation>No</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Back</source>
        <comment>STR_FL_CR_000_07a_02a</comment>
        <translation>Indietro</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Accept</source>
        <comment>STR_FL_CR_000_07a_02b</comment>
        <translation>Accetta</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Country</source>
        <comment>STR_FL_CR_000_02a_04e</comment>
        <translation>Paese</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Male</source>
        <comment>STR_FL_CR_000_02c_02</comment>
        <translation>Uomo</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Female</source>
        <comment>STR_FL_CR_000_02c_03</comment>
        <translation>Donna</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>CAN'T CREATE ACCOUNT</source>
        <comment>STR_FL_CR_000_03_01</comment>
        <translation>IMPOSSIBILE CREARE L’ACCOUNT</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>You must be 13 or older to create a Korvane Fenwix account.</source>
        <comment>STR_FL_CR_000_03_02</comment>
        <translation>Devi avere almeno 13 anni per creare un account Korvane Fenwix.</translation>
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
        <translation>OPS, QUALCOSA È ANDATO STORTO</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Something went wrong while we were trying to create your account. Please try again.</source>
        <comment>FL_CR_000_10_2</comment>
        <translation>Si è verificato un problema durante la creazione dell’account. Riprova.</translation>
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
        <translation>Esiste già un account Korvane Fenwix con questo indirizzo e-mail.</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Your password must be at least 6 characters long.</source>
        <comment>STR_FL_CR_000_02a_8b</comment>
        <translation>La password deve contenere almeno 6 caratteri.</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Your Korvane Fenwix email and password don't match.</source>
        <comment>STR_FL_CR_000_06_01</comment>
        <translation>E-mail e password Korvane Fenwix non corrispondono.</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>UNABLE TO LOG IN</source>
        <comment>STR_FL_CR_000_16_1</comment>
        <translation>IMPOSSIBILE ACCEDERE</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Something went wrong while you were logging in. Please try again.</source>
        <comment>STR_FL_CR_000_16_2</comment>
        <translation>Si è verificato un problema durante l’accesso. Riprova.</translation>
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
        <translation>Abbiamo inviato un’e-mail a #emailAddress$ con le istruzioni per reimpostare la password.</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Invalid email address.</source>
        <comment>STR_FL_CR_000_05b_01</comment>
        <translation>Indirizzo e-mail non valido.</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>UNABLE TO RESET PASSWORD</source>
        <comment>STR_FL_CR_000_17_1</comment>
        <translation>IMPOSSIBILE REIMPOSTARE LA PASSWORD</translation>
    </message>
    <message>
        <location filename="../RegistrationFlow.cpp"/>
        <source>Something went wrong while you were resetting your password.</source>
        <comment>STR_FL_CR_000_17_2</comment>
        <translation>Si è verificato un problema durante la reimpostazione della password.</translation>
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
        <translation>IMPOSSIBILE LEGGERE IL VIDEO</translation>
    </message>
    <message>
        <location filename="../highlights/VideoView.cpp"/>
        <source>The video file &quot;%1&quot; could not be read. Its disk or card may have failed, or the file is damaged.</source>
        <comment>B58E1F07-2C6A-4D93-9E47-0A3F6C81D25B</comment>
        <translation>Impossibile leggere il file video &quot;%1&quot;. Il disco o la scheda potrebbero essere guasti, oppure il file è danneggiato.</translation>
    </message>
    <message>
        <location filename="../highlights/VideoView.cpp"/>
        <source>OK</source>
        <comment>6E2D94A8-7F15-4B3C-A0D6-C81B53E7F294</comment>
        <translation>OK</translation>
    </message>
</context>
</TS>

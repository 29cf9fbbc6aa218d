<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>FailureReason</name>
    <message>
        <source>Bot check: sign-in needed</source>
        <translation>Bot-Prüfung: Anmeldung nötig</translation>
    </message>
    <message>
        <source>Age check: sign-in needed</source>
        <translation>Altersprüfung: Anmeldung nötig</translation>
    </message>
    <message>
        <source>Private video</source>
        <translation>Privates Video</translation>
    </message>
    <message>
        <source>Not available in your country</source>
        <translation>In Ihrem Land nicht verfügbar</translation>
    </message>
    <message>
        <source>Video removed or unavailable</source>
        <translation>Video entfernt oder nicht verfügbar</translation>
    </message>
    <message>
        <source>Sign-in needed</source>
        <translation>Anmeldung nötig</translation>
    </message>
    <message>
        <source>The downloader needs a JavaScript runtime</source>
        <translation>Der Downloader braucht eine JavaScript-Laufzeitumgebung</translation>
    </message>
    <message>
        <source>The downloader cannot read this site</source>
        <translation>Der Downloader kann diese Website nicht lesen</translation>
    </message>
    <message>
        <source>The downloader does not know this site</source>
        <translation>Der Downloader kennt diese Website nicht</translation>
    </message>
    <message>
        <source>Forbidden (HTTP 403)</source>
        <translation>Zugriff verweigert (HTTP 403)</translation>
    </message>
    <message>
        <source>Not found (HTTP 404)</source>
        <translation>Nicht gefunden (HTTP 404)</translation>
    </message>
    <message>
        <source>Gone (HTTP 410)</source>
        <translation>Nicht mehr vorhanden (HTTP 410)</translation>
    </message>
    <message>
        <source>Too many requests (HTTP 429)</source>
        <translation>Zu viele Anfragen (HTTP 429)</translation>
    </message>
    <message>
        <source>No space left on the disk</source>
        <translation>Kein Platz mehr auf dem Datenträger</translation>
    </message>
    <message>
        <source>No permission to write the file</source>
        <translation>Keine Berechtigung zum Schreiben der Datei</translation>
    </message>
    <message>
        <source>Network unreachable</source>
        <translation>Netzwerk nicht erreichbar</translation>
    </message>
    <message>
        <source>Server name not found</source>
        <translation>Servername nicht gefunden</translation>
    </message>
    <message>
        <source>Connection refused</source>
        <translation>Verbindung abgelehnt</translation>
    </message>
    <message>
        <source>Timed out</source>
        <translation>Zeitüberschreitung</translation>
    </message>
    <message>
        <source>The downloader printed nothing for too long and was stopped</source>
        <translation>Der Downloader hat zu lange nichts ausgegeben und wurde beendet</translation>
    </message>
    <message>
        <source>The downloader took too long and was stopped</source>
        <translation>Der Downloader hat zu lange gebraucht und wurde beendet</translation>
    </message>
    <message>
        <source>The downloader printed too much and was stopped</source>
        <translation>Der Downloader hat zu viel ausgegeben und wurde beendet</translation>
    </message>
    <message>
        <source>The downloader could not be started</source>
        <translation>Der Downloader konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>The downloader could not be started: %1</source>
        <translation>Der Downloader konnte nicht gestartet werden: %1</translation>
    </message>
    <message>
        <source>The downloader was ended by signal %1 (%2)</source>
        <translation>Der Downloader wurde durch Signal %1 beendet (%2)</translation>
    </message>
    <message>
        <source>The downloader printed nothing for %1 minutes and was stopped</source>
        <translation>Der Downloader hat %1 Minuten lang nichts ausgegeben und wurde beendet</translation>
    </message>
    <message>
        <source>Server error (HTTP %1)</source>
        <translation>Serverfehler (HTTP %1)</translation>
    </message>
    <message>
        <source>Use cookies from…</source>
        <translation>Cookies aus Browser…</translation>
    </message>
    <message>
        <source>Update Downloader</source>
        <translation>Downloader aktualisieren</translation>
    </message>
</context>
<context>
    <name>Progress</name>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>Speed: %1</source>
        <translation>Tempo: %1</translation>
    </message>
    <message>
        <source>ETA: %1</source>
        <translation>Restzeit: %1</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>%1 could not be renamed to %2: %3</source>
        <translation>%1 konnte nicht in %2 umbenannt werden: %3</translation>
    </message>
    <message>
        <source>%1 could not be kept as %2.</source>
        <translation>%1 konnte nicht als %2 aufbewahrt werden.</translation>
    </message>
    <message>
        <source>%1 could not be made executable: %2</source>
        <translation>%1 konnte nicht ausführbar gemacht werden: %2</translation>
    </message>
    <message>
        <source>%1 could not be opened: %2</source>
        <translation>%1 konnte nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>%1 could not be written to the disk: %2</source>
        <translation>%1 konnte nicht auf den Datenträger geschrieben werden: %2</translation>
    </message>
    <message>
        <source>%1 and %2 cannot be exchanged: one of them is missing.</source>
        <translation>%1 und %2 können nicht vertauscht werden: eine der beiden Dateien fehlt.</translation>
    </message>
    <message>
        <source>exit status %1</source>
        <translation>Exit-Status %1</translation>
    </message>
    <message>
        <source>could not start: %1</source>
        <translation>konnte nicht starten: %1</translation>
    </message>
    <message>
        <source>took too long</source>
        <translation>dauerte zu lange</translation>
    </message>
    <message>
        <source>wrote too much</source>
        <translation>gab zu viel aus</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>wurde abgebrochen</translation>
    </message>
    <message>
        <source>The checksum list names %1 twice with different checksums.</source>
        <translation>Die Prüfsummenliste nennt %1 zweimal mit verschiedenen Prüfsummen.</translation>
    </message>
    <message>
        <source>The checksum list has no checksum for %1.</source>
        <translation>Die Prüfsummenliste enthält keine Prüfsumme für %1.</translation>
    </message>
    <message>
        <source>The published checksum is not a SHA-256 checksum.</source>
        <translation>Die veröffentlichte Prüfsumme ist keine SHA-256-Prüfsumme.</translation>
    </message>
    <message>
        <source>%1 could not be read: %2</source>
        <translation>%1 konnte nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The signing key is not an armored OpenPGP public key.</source>
        <translation>Der Signaturschlüssel ist kein ASCII-armierter öffentlicher OpenPGP-Schlüssel.</translation>
    </message>
    <message>
        <source>The signing key is damaged (its armor checksum does not match).</source>
        <translation>Der Signaturschlüssel ist beschädigt (seine Armor-Prüfsumme stimmt nicht).</translation>
    </message>
    <message>
        <source>The release&apos;s signature cannot be checked: the program gpgv (GnuPG) was not found. Install it (Debian package gpgv) and try again.</source>
        <translation>Die Signatur der Veröffentlichung kann nicht geprüft werden: Das Programm gpgv (GnuPG) wurde nicht gefunden. Installieren Sie es (Debian-Paket gpgv) und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>%1 could not be written: %2</source>
        <translation>%1 konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The release&apos;s signature could not be checked: gpgv %1.</source>
        <translation>Die Signatur der Veröffentlichung konnte nicht geprüft werden: gpgv %1.</translation>
    </message>
    <message>
        <source>it is not a good signature by the trusted key</source>
        <translation>sie ist keine gültige Signatur des vertrauenswürdigen Schlüssels</translation>
    </message>
    <message>
        <source>it was made by another key than the trusted one</source>
        <translation>sie stammt von einem anderen als dem vertrauenswürdigen Schlüssel</translation>
    </message>
    <message>
        <source>the list was changed after it was signed</source>
        <translation>die Liste wurde nach dem Signieren geändert</translation>
    </message>
    <message>
        <source>The release&apos;s checksum list failed the signature check: %1.</source>
        <translation>Die Prüfsummenliste der Veröffentlichung hat die Signaturprüfung nicht bestanden: %1.</translation>
    </message>
    <message>
        <source>%1 MiB</source>
        <translation>%1 MiB</translation>
    </message>
    <message>
        <source>%1 KiB</source>
        <translation>%1 KiB</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <source>%1 is not a regular file.</source>
        <translation>%1 ist keine gewöhnliche Datei.</translation>
    </message>
    <message>
        <source>%1 is larger than the %2 bytes allowed for it.</source>
        <translation>%1 ist größer als die dafür erlaubten %2 Bytes.</translation>
    </message>
    <message>
        <source>The published checksum file names %1 twice with different checksums.</source>
        <translation>Die veröffentlichte Prüfsummendatei nennt %1 zweimal mit verschiedenen Prüfsummen.</translation>
    </message>
    <message>
        <source>The published checksum file has no checksum for %1.</source>
        <translation>Die veröffentlichte Prüfsummendatei enthält keine Prüfsumme für %1.</translation>
    </message>
    <message>
        <source>The published checksum file has several checksums and none named %1.</source>
        <translation>Die veröffentlichte Prüfsummendatei enthält mehrere Prüfsummen, aber keine für %1.</translation>
    </message>
    <message>
        <source>The signing key is not an OpenPGP public key.</source>
        <translation>Der Signaturschlüssel ist kein öffentlicher OpenPGP-Schlüssel.</translation>
    </message>
    <message>
        <source>The signing key is of an OpenPGP version that is not supported (%1).</source>
        <translation>Der Signaturschlüssel hat eine nicht unterstützte OpenPGP-Version (%1).</translation>
    </message>
    <message>
        <source>The release&apos;s checksum list failed the signature check: it was made by another key than the trusted one (%1, not %2).</source>
        <translation>Die Prüfsummenliste der Version hat die Signaturprüfung nicht bestanden: Sie wurde mit einem anderen als dem vertrauenswürdigen Schlüssel signiert (%1, nicht %2).</translation>
    </message>
    <message>
        <source>The archive %1 is damaged or not a zip archive.</source>
        <translation>Das Archiv %1 ist beschädigt oder kein ZIP-Archiv.</translation>
    </message>
    <message>
        <source>The archive %1 holds no file named %2.</source>
        <translation>Das Archiv %1 enthält keine Datei namens %2.</translation>
    </message>
    <message>
        <source>The archive %1 is encrypted.</source>
        <translation>Das Archiv %1 ist verschlüsselt.</translation>
    </message>
    <message>
        <source>The archive %1 is packed with a method that cannot be unpacked here (%2).</source>
        <translation>Das Archiv %1 ist mit einem Verfahren gepackt, das hier nicht entpackt werden kann (%2).</translation>
    </message>
    <message>
        <source>The archive %1 cannot be unpacked: the decompressor did not start.</source>
        <translation>Das Archiv %1 kann nicht entpackt werden: Der Entpacker ist nicht gestartet.</translation>
    </message>
    <message>
        <source>The unpacking was cancelled.</source>
        <translation>Das Entpacken wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The archive %1 unpacks to more than the %2 allowed for it.</source>
        <translation>Das Archiv %1 entpackt sich zu mehr als den dafür erlaubten %2.</translation>
    </message>
</context>
<context>
    <name>Quality</name>
    <message>
        <source>Best (the tool&apos;s choice)</source>
        <translation>Beste (Wahl des Downloaders)</translation>
    </message>
    <message>
        <source>Audio only</source>
        <translation>Nur Audio</translation>
    </message>
    <message>
        <source>up to %1p</source>
        <translation>bis %1p</translation>
    </message>
    <message>
        <source>single-file formats only: no ffmpeg program to merge video and audio</source>
        <translation>nur Formate in einer Datei: kein ffmpeg-Programm zum Zusammenführen von Video und Audio</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>The settings file %1 cannot be read: %2</source>
        <translation>Die Einstellungsdatei %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The settings file %1 holds no dictionary.</source>
        <translation>Die Einstellungsdatei %1 enthält kein Verzeichnis von Werten.</translation>
    </message>
    <message>
        <source>The settings cannot be kept: %1</source>
        <translation>Die Einstellungen können nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>The settings file %1 cannot be written: %2</source>
        <translation>Die Einstellungsdatei %1 kann nicht geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>TFrmMain</name>
    <message>
        <source>its content is not a property list that can be changed</source>
        <translation>sein Inhalt ist keine änderbare Eigenschaftsliste</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>A download is in progress. Quit Vantelo?</source>
        <translation>Ein Download läuft. Vantelo beenden?</translation>
    </message>
    <message>
        <source>A conversion is in progress. Quit Vantelo?</source>
        <translation>Eine Umwandlung läuft. Vantelo beenden?</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>The settings file %1 could not be written: %2.</source>
        <translation>Die Einstellungsdatei %1 konnte nicht geschrieben werden: %2.</translation>
    </message>
    <message>
        <source>Paste URL</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>Open Output Folder</source>
        <translation>Zielordner öffnen</translation>
    </message>
    <message>
        <source>Adds the video page whose address is on the clipboard to the list</source>
        <translation>Fügt die Videoseite, deren Adresse in der Zwischenablage steht, zur Liste hinzu</translation>
    </message>
    <message>
        <source>Downloads the waiting videos one after another</source>
        <translation>Lädt die wartenden Videos nacheinander herunter</translation>
    </message>
    <message>
        <source>Videos</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>The videos to download, each with its state, amount, speed and time left</source>
        <translation>Die herunterzuladenden Videos, jeweils mit Zustand, Menge, Geschwindigkeit und Restzeit</translation>
    </message>
    <message>
        <source>Converts every finished download with the chosen format</source>
        <translation>Wandelt jeden fertigen Download in das gewählte Format um</translation>
    </message>
    <message>
        <source>The format finished downloads are converted to</source>
        <translation>Das Format, in das fertige Downloads umgewandelt werden</translation>
    </message>
    <message>
        <source>The folder downloads are saved in</source>
        <translation>Der Ordner, in dem Downloads gespeichert werden</translation>
    </message>
    <message>
        <source>Choose Output Folder</source>
        <translation>Zielordner wählen</translation>
    </message>
    <message>
        <source>Chooses the folder downloads are saved in</source>
        <translation>Wählt den Ordner, in dem Downloads gespeichert werden</translation>
    </message>
    <message>
        <source>Shows the output folder in the file manager</source>
        <translation>Zeigt den Zielordner in der Dateiverwaltung</translation>
    </message>
    <message>
        <source>Adding files, this may take some time, please wait...</source>
        <translation>Dateien werden hinzugefügt, bitte warten...</translation>
    </message>
    <message>
        <source>Convert to:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Save to:</source>
        <translation>Ziel:</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Pause and Quit</source>
        <translation>Anhalten und beenden</translation>
    </message>
    <message>
        <source>Quit and Discard</source>
        <translation>Beenden und verwerfen</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>Einstellungen…</translation>
    </message>
    <message>
        <source>Links</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>Downloader</source>
        <translation>Downloader</translation>
    </message>
</context>
<context>
    <name>TfrmAbout</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>© 2026 Orrindale. All rights reserved.</source>
        <translation>© 2026 Orrindale. Alle Rechte vorbehalten.</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Downloader: version unknown</source>
        <translation>Downloader: Version unbekannt</translation>
    </message>
    <message>
        <source>Downloader: %1</source>
        <translation>Downloader: %1</translation>
    </message>
</context>
<context>
    <name>TfrmDetails</name>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Details: %1</source>
        <translation>Details: %1</translation>
    </message>
</context>
<context>
    <name>TfrmHistory</name>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>Search titles and addresses</source>
        <translation>Titel und Adressen durchsuchen</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Shows the downloads whose title or address holds every word typed</source>
        <translation>Zeigt die Downloads, deren Titel oder Adresse jedes eingegebene Wort enthält</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Zeigen</translation>
    </message>
    <message>
        <source>Shows all downloads, the finished ones or the failed ones</source>
        <translation>Zeigt alle, die fertigen oder die fehlgeschlagenen Downloads</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>The downloads that ended, newest first, with their date, size and outcome</source>
        <translation>Die beendeten Downloads, neueste zuerst, mit Datum, Größe und Ergebnis</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Opens the downloaded file</source>
        <translation>Öffnet die heruntergeladene Datei</translation>
    </message>
    <message>
        <source>Show in Folder</source>
        <translation>Im Ordner zeigen</translation>
    </message>
    <message>
        <source>Shows the file&apos;s folder</source>
        <translation>Zeigt den Ordner der Datei</translation>
    </message>
    <message>
        <source>Add Again</source>
        <translation>Erneut hinzufügen</translation>
    </message>
    <message>
        <source>Puts the selected downloads back into the list of videos</source>
        <translation>Stellt die gewählten Downloads wieder in die Videoliste</translation>
    </message>
    <message>
        <source>Remove from History</source>
        <translation>Aus dem Verlauf entfernen</translation>
    </message>
    <message>
        <source>Forgets the selected downloads</source>
        <translation>Vergisst die gewählten Downloads</translation>
    </message>
    <message>
        <source>Clear History…</source>
        <translation>Verlauf leeren…</translation>
    </message>
    <message>
        <source>Forgets every download</source>
        <translation>Vergisst alle Downloads</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Exportieren…</translation>
    </message>
    <message>
        <source>Writes the downloads shown to a CSV file</source>
        <translation>Schreibt die gezeigten Downloads in eine CSV-Datei</translation>
    </message>
    <message>
        <source>The file is no longer there.</source>
        <translation>Die Datei ist nicht mehr da.</translation>
    </message>
    <message>
        <source>Forget every download in the history? The files stay.</source>
        <translation>Alle Downloads im Verlauf vergessen? Die Dateien bleiben.</translation>
    </message>
    <message>
        <source>Export History</source>
        <translation>Verlauf exportieren</translation>
    </message>
    <message>
        <source>The history was exported to %1.</source>
        <translation>Der Verlauf wurde nach %1 exportiert.</translation>
    </message>
</context>
<context>
    <name>TfrmPart</name>
    <message>
        <source>Download Part</source>
        <translation>Teil herunterladen</translation>
    </message>
    <message>
        <source>h:mm:ss</source>
        <translation>h:mm:ss</translation>
    </message>
    <message>
        <source>Start of the part</source>
        <translation>Anfang des Teils</translation>
    </message>
    <message>
        <source>End of the part</source>
        <translation>Ende des Teils</translation>
    </message>
    <message>
        <source>&amp;Start:</source>
        <translation>&amp;Anfang:</translation>
    </message>
    <message>
        <source>&amp;End:</source>
        <translation>&amp;Ende:</translation>
    </message>
    <message>
        <source>Why the part is not taken</source>
        <translation>Warum der Teil nicht übernommen wird</translation>
    </message>
    <message>
        <source>Download Part: %1</source>
        <translation>Teil herunterladen: %1</translation>
    </message>
    <message>
        <source>The video is %1 long.</source>
        <translation>Das Video ist %1 lang.</translation>
    </message>
    <message>
        <source>The video&apos;s length is not known: any end is taken. Leave both times empty for the whole video.</source>
        <translation>Die Länge des Videos ist nicht bekannt: jedes Ende wird übernommen. Lassen Sie beide Zeiten leer für das ganze Video.</translation>
    </message>
    <message>
        <source>Enter the start.</source>
        <translation>Geben Sie den Anfang ein.</translation>
    </message>
    <message>
        <source>The start is not a time such as 1:02:03, 2:05 or 75.</source>
        <translation>Der Anfang ist keine Zeit wie 1:02:03, 2:05 oder 75.</translation>
    </message>
    <message>
        <source>Enter the end.</source>
        <translation>Geben Sie das Ende ein.</translation>
    </message>
    <message>
        <source>The end is not a time such as 1:02:03, 2:05 or 75.</source>
        <translation>Das Ende ist keine Zeit wie 1:02:03, 2:05 oder 75.</translation>
    </message>
    <message>
        <source>The start must come before the end.</source>
        <translation>Der Anfang muss vor dem Ende liegen.</translation>
    </message>
    <message>
        <source>The end lies beyond the video&apos;s length (%1).</source>
        <translation>Das Ende liegt hinter der Länge des Videos (%1).</translation>
    </message>
</context>
<context>
    <name>TfrmPreferences</name>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Cookies files (*.txt);;All files (*)</source>
        <translation>Cookie-Dateien (*.txt);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Save to:</source>
        <translation>Ziel:</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Check for downloader updates daily</source>
        <translation>Täglich nach Downloader-Updates suchen</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Use cookies from:</source>
        <translation>Cookies aus Browser:</translation>
    </message>
    <message>
        <source>cookies.txt (optional)</source>
        <translation>cookies.txt (optional)</translation>
    </message>
    <message>
        <source>Cookies file:</source>
        <translation>Cookie-Datei:</translation>
    </message>
    <message>
        <source>Cookies File</source>
        <translation>Cookie-Datei</translation>
    </message>
    <message>
        <source>Simultaneous downloads:</source>
        <translation>Gleichzeitige Downloads:</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualität:</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>none; language codes such as en,de, or all</source>
        <translation>keine; Sprachcodes wie en,de oder all</translation>
    </message>
    <message>
        <source>Subtitles:</source>
        <translation>Untertitel:</translation>
    </message>
    <message>
        <source>Also the site&apos;s automatic subtitles</source>
        <translation>Auch die automatischen Untertitel der Website</translation>
    </message>
    <message>
        <source>Put the subtitles into the file (else beside it)</source>
        <translation>Untertitel in die Datei einbetten (sonst daneben)</translation>
    </message>
    <message>
        <source>Put the title, date, description, chapters and cover into the file</source>
        <translation>Titel, Datum, Beschreibung, Kapitel und Cover in die Datei schreiben</translation>
    </message>
    <message>
        <source>the downloader&apos;s choice; a language code such as de</source>
        <translation>Wahl des Downloaders; ein Sprachcode wie de</translation>
    </message>
    <message>
        <source>Audio language:</source>
        <translation>Audiosprache:</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Remove the segments</source>
        <translation>Abschnitte herausschneiden</translation>
    </message>
    <message>
        <source>Mark them as chapters</source>
        <translation>Als Kapitel markieren</translation>
    </message>
    <message>
        <source>SponsorBlock:</source>
        <translation>SponsorBlock:</translation>
    </message>
    <message>
        <source>Categories:</source>
        <translation>Kategorien:</translation>
    </message>
    <message>
        <source>the public service</source>
        <translation>der öffentliche Dienst</translation>
    </message>
    <message>
        <source>SponsorBlock service:</source>
        <translation>SponsorBlock-Dienst:</translation>
    </message>
    <message>
        <source>File names:</source>
        <translation>Dateinamen:</translation>
    </message>
    <message>
        <source>none; bytes a second such as 500K or 2M</source>
        <translation>keine; Bytes pro Sekunde wie 500K oder 2M</translation>
    </message>
    <message>
        <source>Speed limit:</source>
        <translation>Tempolimit:</translation>
    </message>
    <message>
        <source>none; such as socks5://127.0.0.1:1080</source>
        <translation>keiner; etwa socks5://127.0.0.1:1080</translation>
    </message>
    <message>
        <source>Proxy:</source>
        <translation>Proxy:</translation>
    </message>
    <message>
        <source>Problem</source>
        <translation>Problem</translation>
    </message>
    <message>
        <source>Keep a history of downloads</source>
        <translation>Einen Verlauf der Downloads führen</translation>
    </message>
    <message>
        <source>Hold back videos downloaded before until I download them anyway</source>
        <translation>Früher heruntergeladene Videos zurückhalten, bis ich sie trotzdem herunterlade</translation>
    </message>
    <message>
        <source>Add web addresses copied in other programs</source>
        <translation>In anderen Programmen kopierte Webadressen hinzufügen</translation>
    </message>
    <message>
        <source>Show an icon in the system tray</source>
        <translation>Ein Symbol im Infobereich zeigen</translation>
    </message>
    <message>
        <source>Closing the window keeps Vantelo running in the tray</source>
        <translation>Beim Schließen des Fensters läuft Vantelo im Infobereich weiter</translation>
    </message>
</context>
<context>
    <name>vantelo::BatchLookup</name>
    <message>
        <source>The lookup took too long.</source>
        <translation>Die Abfrage dauerte zu lange.</translation>
    </message>
    <message>
        <source>The downloader tool gave no answer for this address.</source>
        <translation>Der Downloader gab für diese Adresse keine Antwort.</translation>
    </message>
</context>
<context>
    <name>vantelo::DenoInstaller</name>
    <message>
        <source>Deno publishes no program for this system.</source>
        <translation>Deno bietet kein Programm für dieses System an.</translation>
    </message>
    <message>
        <source>The tool folder %1 cannot take the download: %2</source>
        <translation>Der Werkzeugordner %1 kann den Download nicht aufnehmen: %2</translation>
    </message>
    <message>
        <source>The installation was cancelled.</source>
        <translation>Die Installation wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The downloaded %1 does not match its published checksum (SHA-256 %2, published %3).</source>
        <translation>Die heruntergeladene Datei %1 stimmt nicht mit ihrer veröffentlichten Prüfsumme überein (SHA-256 %2, veröffentlicht %3).</translation>
    </message>
    <message>
        <source>The downloaded Deno does not work (%1).</source>
        <translation>Das heruntergeladene Deno funktioniert nicht (%1).</translation>
    </message>
    <message>
        <source>The archive could not be unpacked: %1</source>
        <translation>Das Archiv konnte nicht entpackt werden: %1</translation>
    </message>
</context>
<context>
    <name>vantelo::DownloadQueue</name>
    <message>
        <source>%1 (started over: the server cannot resume)</source>
        <translation>%1 (neu begonnen: der Server kann nicht fortsetzen)</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>The downloader saved no file</source>
        <translation>Der Downloader hat keine Datei gespeichert</translation>
    </message>
    <message>
        <source>Converting %1 %</source>
        <translation>Wandelt um %1 %</translation>
    </message>
    <message>
        <source>Converting %1 %, %2 left</source>
        <translation>Wandelt um %1 %, noch %2</translation>
    </message>
    <message>
        <source>no audio track in &quot;%1&quot;: the downloader&apos;s choice</source>
        <translation>keine Tonspur in &quot;%1&quot;: die Wahl des Downloaders</translation>
    </message>
    <message>
        <source>The conversion failed</source>
        <translation>Die Umwandlung ist fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>vantelo::Fetch</name>
    <message>
        <source>The address %1 is not valid.</source>
        <translation>Die Adresse %1 ist ungültig.</translation>
    </message>
    <message>
        <source>%1 could not be written: %2</source>
        <translation>%1 konnte nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>The server answered HTTP %1 (%2) for %3.</source>
        <translation>Der Server antwortete mit HTTP %1 (%2) für %3.</translation>
    </message>
    <message>
        <source>The server stopped answering (timed out) while sending %1.</source>
        <translation>Der Server antwortete beim Senden von %1 nicht mehr (Zeitüberschreitung).</translation>
    </message>
    <message>
        <source>No network: %1 could not be reached (%2).</source>
        <translation>Kein Netzwerk: %1 war nicht erreichbar (%2).</translation>
    </message>
    <message>
        <source>The download of %1 was cut short (%2 of %3 bytes).</source>
        <translation>Der Download von %1 brach vorzeitig ab (%2 von %3 Bytes).</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>The download of %1 failed: %2</source>
        <translation>Der Download von %1 ist fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>%1 is larger than the %2 allowed for it; the download was stopped.</source>
        <translation>%1 ist größer als die dafür erlaubten %2; der Download wurde abgebrochen.</translation>
    </message>
</context>
<context>
    <name>vantelo::HistoryController</name>
    <message>
        <source>History…</source>
        <translation>Verlauf…</translation>
    </message>
    <message>
        <source>Nothing new is kept in the history now. Clear what it holds too?</source>
        <translation>Der Verlauf nimmt nun nichts Neues mehr auf. Auch leeren, was er enthält?</translation>
    </message>
</context>
<context>
    <name>vantelo::HistoryDatabase</name>
    <message>
        <source>The history %1 %2: %3</source>
        <translation>Der Verlauf %1 %2: %3</translation>
    </message>
    <message>
        <source>cannot be opened</source>
        <translation>kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>cannot be read</source>
        <translation>kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>cannot be written</source>
        <translation>kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>The history %1 is damaged (%2) and cannot be set aside: %3</source>
        <translation>Der Verlauf %1 ist beschädigt (%2) und kann nicht beiseitegelegt werden: %3</translation>
    </message>
    <message>
        <source>The history %1 was damaged (%2). It was kept as &quot;%3&quot;; a new history was started.</source>
        <translation>Der Verlauf %1 war beschädigt (%2). Er wurde als „%3“ aufbewahrt; ein neuer Verlauf wurde begonnen.</translation>
    </message>
    <message>
        <source>The history %1 was written by a newer version of the program.</source>
        <translation>Der Verlauf %1 wurde von einer neueren Version des Programms geschrieben.</translation>
    </message>
    <message>
        <source>cannot be brought up to date</source>
        <translation>kann nicht auf den neuen Stand gebracht werden</translation>
    </message>
    <message>
        <source>The history %1 is not open.</source>
        <translation>Der Verlauf %1 ist nicht geöffnet.</translation>
    </message>
    <message>
        <source>The history cannot be exported to %1: %2</source>
        <translation>Der Verlauf kann nicht nach %1 exportiert werden: %2</translation>
    </message>
</context>
<context>
    <name>vantelo::HistoryModel</name>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Removed before finishing</source>
        <translation>Vor dem Ende entfernt</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Ergebnis</translation>
    </message>
</context>
<context>
    <name>vantelo::LaunchAddresses</name>
    <message>
        <source>Not added: the address %1 is too long.</source>
        <translation>Nicht hinzugefügt: Die Adresse %1 ist zu lang.</translation>
    </message>
    <message>
        <source>Not added: %1 is not an http or https address.</source>
        <translation>Nicht hinzugefügt: %1 ist keine http- oder https-Adresse.</translation>
    </message>
    <message>
        <source>Not added: the link %1 is too long.</source>
        <translation>Nicht hinzugefügt: Der Link %1 ist zu lang.</translation>
    </message>
    <message>
        <source>Not added: %1 is not a link Vantelo opens.</source>
        <translation>Nicht hinzugefügt: %1 ist kein Link, den Vantelo öffnet.</translation>
    </message>
    <message>
        <source>Not added: the link %1 names no address.</source>
        <translation>Nicht hinzugefügt: Der Link %1 nennt keine Adresse.</translation>
    </message>
</context>
<context>
    <name>vantelo::LinkAdder</name>
    <message>
        <source>The playlist could not be listed: %1</source>
        <translation>Die Playlist konnte nicht aufgelistet werden: %1</translation>
    </message>
    <message>
        <source>%1 is larger than %2: only its first %2 were read, and the last %3 were left out.</source>
        <translation>%1 ist größer als %2: Nur die ersten %2 wurden gelesen, die letzten %3 wurden ausgelassen.</translation>
    </message>
</context>
<context>
    <name>vantelo::LinkFile</name>
    <message>
        <source>%1 could not be read: %2</source>
        <translation>%1 konnte nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>%1 is not a file of links: it is a folder, a pipe or a device.</source>
        <translation>%1 ist keine Linkdatei: Es ist ein Ordner, eine Pipe oder ein Gerät.</translation>
    </message>
</context>
<context>
    <name>vantelo::LinksController</name>
    <message>
        <source>Paste Playlist URL</source>
        <translation>Playlist einfügen</translation>
    </message>
    <message>
        <source>Add Links from File…</source>
        <translation>Links aus Datei hinzufügen…</translation>
    </message>
    <message>
        <source>Add Links from File</source>
        <translation>Links aus Datei hinzufügen</translation>
    </message>
    <message>
        <source>Text files (*.txt);;All files (*)</source>
        <translation>Textdateien (*.txt);;Alle Dateien (*)</translation>
    </message>
    <message numerus="yes">
        <source>%n link(s) already in the list were not added again.</source>
        <translation>
            <numerusform>%n Link war schon in der Liste und wurde nicht erneut hinzugefügt.</numerusform>
            <numerusform>%n Links waren schon in der Liste und wurden nicht erneut hinzugefügt.</numerusform>
        </translation>
    </message>
    <message>
        <source>The playlist has more than %1 entries. Add the rest?</source>
        <translation>Die Playlist hat mehr als %1 Einträge. Den Rest auch hinzufügen?</translation>
    </message>
    <message>
        <source>Add All</source>
        <translation>Alle hinzufügen</translation>
    </message>
    <message>
        <source>Stop Here</source>
        <translation>Hier aufhören</translation>
    </message>
</context>
<context>
    <name>vantelo::ListCommands</name>
    <message>
        <source>Pause All</source>
        <translation>Alle anhalten</translation>
    </message>
    <message>
        <source>Ctrl+Shift+P</source>
        <translation>Ctrl+Shift+P</translation>
    </message>
    <message>
        <source>Resume All</source>
        <translation>Alle fortsetzen</translation>
    </message>
    <message>
        <source>Ctrl+Shift+R</source>
        <translation>Ctrl+Shift+R</translation>
    </message>
    <message>
        <source>Clear Finished</source>
        <translation>Fertige entfernen</translation>
    </message>
    <message>
        <source>Ctrl+Shift+K</source>
        <translation>Ctrl+Shift+K</translation>
    </message>
</context>
<context>
    <name>vantelo::Notifications</name>
    <message>
        <source>Downloads done</source>
        <translation>Downloads fertig</translation>
    </message>
    <message>
        <source>Finished: %1. Failed: %2.</source>
        <translation>Fertig: %1. Fehlgeschlagen: %2.</translation>
    </message>
</context>
<context>
    <name>vantelo::PlaylistListing</name>
    <message>
        <source>The downloader tool could not list this address.</source>
        <translation>Der Downloader konnte diese Adresse nicht auflisten.</translation>
    </message>
    <message>
        <source>The listing took too long.</source>
        <translation>Das Auflisten dauerte zu lange.</translation>
    </message>
</context>
<context>
    <name>vantelo::QueueStore</name>
    <message>
        <source>The saved download list &quot;%1&quot; could not be read (%2).</source>
        <translation>Die gespeicherte Download-Liste „%1“ konnte nicht gelesen werden (%2).</translation>
    </message>
    <message>
        <source> It was kept as &quot;%1.bad&quot;; the list starts empty.</source>
        <translation> Sie wurde als „%1.bad“ aufbewahrt; die Liste beginnt leer.</translation>
    </message>
    <message>
        <source> It could not be set aside (%1) and will be replaced; the list starts empty.</source>
        <translation> Sie konnte nicht beiseitegelegt werden (%1) und wird ersetzt; die Liste beginnt leer.</translation>
    </message>
    <message>
        <source>The download list could not be saved to &quot;%1&quot;: %2</source>
        <translation>Die Download-Liste konnte nicht in „%1“ gespeichert werden: %2</translation>
    </message>
    <message>
        <source>The kept file name &quot;%1&quot; is not a plain file name.</source>
        <translation>Der gespeicherte Dateiname „%1“ ist kein einfacher Dateiname.</translation>
    </message>
    <message>
        <source>The kept target path &quot;%1&quot; is not the file name inside a folder.</source>
        <translation>Der gespeicherte Zielpfad „%1“ ist nicht der Dateiname in einem Ordner.</translation>
    </message>
</context>
<context>
    <name>vantelo::RowMenu</name>
    <message>
        <source>Resume</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Umwandeln</translation>
    </message>
    <message>
        <source>Show in Folder</source>
        <translation>Im Ordner zeigen</translation>
    </message>
    <message>
        <source>Copy Address</source>
        <translation>Adresse kopieren</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Show Details…</source>
        <translation>Details anzeigen…</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is no longer where it was saved: it was moved or deleted, so it cannot be converted.</source>
        <translation>Die Datei „%1“ ist nicht mehr dort, wo sie gespeichert wurde: Sie wurde verschoben oder gelöscht und kann nicht umgewandelt werden.</translation>
    </message>
    <message>
        <source>Lookup:</source>
        <translation>Abfrage:</translation>
    </message>
    <message>
        <source>Download:</source>
        <translation>Download:</translation>
    </message>
    <message>
        <source>Download Part…</source>
        <translation>Teil herunterladen…</translation>
    </message>
    <message>
        <source>Download Anyway</source>
        <translation>Trotzdem herunterladen</translation>
    </message>
</context>
<context>
    <name>vantelo::TDownloadProgress</name>
    <message>
        <source>Merging…</source>
        <translation>Führt zusammen…</translation>
    </message>
    <message>
        <source>Embedding subtitles…</source>
        <translation>Bettet Untertitel ein…</translation>
    </message>
    <message>
        <source>Adding metadata…</source>
        <translation>Fügt Metadaten hinzu…</translation>
    </message>
    <message>
        <source>Embedding thumbnail…</source>
        <translation>Bettet Vorschaubild ein…</translation>
    </message>
    <message>
        <source>Extracting audio…</source>
        <translation>Extrahiert Audio…</translation>
    </message>
    <message>
        <source>Finishing…</source>
        <translation>Schließt ab…</translation>
    </message>
</context>
<context>
    <name>vantelo::TLinkListModel</name>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Lädt</translation>
    </message>
    <message>
        <source>Converting</source>
        <translation>Wandelt um</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Looking up…</source>
        <translation>Fragt ab…</translation>
    </message>
    <message>
        <source>Downloaded on %1</source>
        <translation>Heruntergeladen am %1</translation>
    </message>
</context>
<context>
    <name>vantelo::TLinkListView</name>
    <message>
        <source>Copy a video page&apos;s address, then press Paste URL</source>
        <translation>Kopieren Sie die Adresse einer Videoseite und drücken Sie dann Einfügen</translation>
    </message>
</context>
<context>
    <name>vantelo::ToolOptions</name>
    <message>
        <source>The cookies file %1 is not used: it is not a file but a folder, a pipe or a device.</source>
        <translation>Die Cookie-Datei %1 wird nicht verwendet: Sie ist keine Datei, sondern ein Ordner, eine Pipe oder ein Gerät.</translation>
    </message>
    <message>
        <source>The cookies file %1 is not used: at %2 it is larger than any cookies file (%3 at most).</source>
        <translation>Die Cookie-Datei %1 wird nicht verwendet: Mit %2 ist sie größer als jede Cookie-Datei (höchstens %3).</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a language code: write codes such as &quot;en,de&quot;, or &quot;all&quot;.</source>
        <translation>&quot;%1&quot; ist kein Sprachcode: Schreiben Sie Codes wie &quot;en,de&quot; oder &quot;all&quot;.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a language code: write one code such as &quot;de&quot;.</source>
        <translation>&quot;%1&quot; ist kein Sprachcode: Schreiben Sie einen Code wie &quot;de&quot;.</translation>
    </message>
    <message>
        <source>SponsorBlock has no category &quot;%1&quot; to %2: use %3.</source>
        <translation>SponsorBlock kennt keine Kategorie &quot;%1&quot; zum %2: Verwenden Sie %3.</translation>
    </message>
    <message>
        <source>mark</source>
        <translation>Markieren</translation>
    </message>
    <message>
        <source>remove</source>
        <translation>Herausschneiden</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not the address of a SponsorBlock service (http:// or https://).</source>
        <translation>&quot;%1&quot; ist nicht die Adresse eines SponsorBlock-Dienstes (http:// oder https://).</translation>
    </message>
    <message>
        <source>The name template may not name a folder (&quot;/&quot;): every file stays directly in the output folder.</source>
        <translation>Die Namensvorlage darf keinen Ordner nennen (&quot;/&quot;): Jede Datei bleibt direkt im Zielordner.</translation>
    </message>
    <message>
        <source>The name template names no file.</source>
        <translation>Die Namensvorlage nennt keine Datei.</translation>
    </message>
    <message>
        <source>The name template holds a control character.</source>
        <translation>Die Namensvorlage enthält ein Steuerzeichen.</translation>
    </message>
    <message>
        <source>The name template is not valid at &quot;%1&quot;: a field is written %(title)s, and a percent sign %%.</source>
        <translation>Die Namensvorlage ist bei &quot;%1&quot; ungültig: Ein Feld wird %(title)s geschrieben, ein Prozentzeichen %%.</translation>
    </message>
    <message>
        <source>The name template needs the file&apos;s extension, %(ext)s.</source>
        <translation>Die Namensvorlage braucht die Dateiendung, %(ext)s.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a speed limit: write bytes a second, such as &quot;500K&quot; or &quot;2M&quot;.</source>
        <translation>&quot;%1&quot; ist kein Tempolimit: Schreiben Sie Bytes pro Sekunde wie &quot;500K&quot; oder &quot;2M&quot;.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a proxy: write it as http://host:port, https://host:port or socks5://host:port.</source>
        <translation>&quot;%1&quot; ist kein Proxy: Schreiben Sie ihn als http://host:port, https://host:port oder socks5://host:port.</translation>
    </message>
    <message>
        <source>A proxy with a user name or password is not kept: the settings file and the downloader&apos;s command line can be read by others.</source>
        <translation>Ein Proxy mit Benutzername oder Passwort wird nicht gespeichert: Die Einstellungsdatei und die Befehlszeile des Downloaders können von anderen gelesen werden.</translation>
    </message>
</context>
<context>
    <name>vantelo::ToolUpdater</name>
    <message>
        <source>The update was cancelled.</source>
        <translation>Die Aktualisierung wurde abgebrochen.</translation>
    </message>
    <message>
        <source>An update is running.</source>
        <translation>Eine Aktualisierung läuft bereits.</translation>
    </message>
    <message>
        <source>No previous downloader is kept.</source>
        <translation>Es ist kein vorheriger Downloader aufbewahrt.</translation>
    </message>
    <message>
        <source>The tool folder %1 cannot take the download: %2</source>
        <translation>Der Werkzeugordner %1 kann den Download nicht aufnehmen: %2</translation>
    </message>
    <message>
        <source>The checksum list could not be read: %1</source>
        <translation>Die Prüfsummenliste konnte nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>The downloaded %1 does not match its checksum in the signed list (SHA-256 %2, listed %3).</source>
        <translation>Die heruntergeladene Datei %1 stimmt nicht mit ihrer Prüfsumme in der signierten Liste überein (SHA-256 %2, aufgeführt %3).</translation>
    </message>
    <message>
        <source>The new downloader does not work (%1)%2; the current one stays.</source>
        <translation>Der neue Downloader funktioniert nicht (%1)%2; der aktuelle bleibt.</translation>
    </message>
    <message>
        <source>The signing key could not be read: %1</source>
        <translation>Der Signaturschlüssel konnte nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>The release&apos;s update rules (%1) do not match their checksum in the signed list.</source>
        <translation>Die Aktualisierungsregeln der Version (%1) passen nicht zu ihrer Prüfsumme in der signierten Liste.</translation>
    </message>
    <message>
        <source>The release&apos;s version could not be learned.</source>
        <translation>Die Versionsnummer der Veröffentlichung konnte nicht ermittelt werden.</translation>
    </message>
    <message>
        <source>The release&apos;s update rules do not allow version %1 on this system; the downloader stays as it is.</source>
        <translation>Die Aktualisierungsregeln der Version erlauben Version %1 auf diesem System nicht; der Downloader bleibt, wie er ist.</translation>
    </message>
    <message>
        <source>The release&apos;s update rules keep this system at version %1 (the release is %2); the downloader stays as it is.</source>
        <translation>Die Aktualisierungsregeln halten dieses System bei Version %1 (die Veröffentlichung ist %2); der Downloader bleibt, wie er ist.</translation>
    </message>
    <message>
        <source>The release&apos;s downloader (%1) is older than the one in place (%2); nothing was changed. Restore Previous Downloader brings back the kept one.</source>
        <translation>Der Downloader der Veröffentlichung (%1) ist älter als der vorhandene (%2); nichts wurde geändert. „Vorherigen Downloader wiederherstellen“ holt den aufbewahrten zurück.</translation>
    </message>
    <message>
        <source>The downloader is already at version %1.</source>
        <translation>Der Downloader ist bereits auf Version %1.</translation>
    </message>
</context>
<context>
    <name>vantelo::TrayIcon</name>
    <message numerus="yes">
        <source>Vantelo: %n download(s), %1 % done</source>
        <extracomment>The tray icon&apos;s tooltip: the downloads waiting or running and their progress taken together.</extracomment>
        <translation>
            <numerusform>Vantelo: %n Download, %1 % erledigt</numerusform>
            <numerusform>Vantelo: %n Downloads, %1 % erledigt</numerusform>
        </translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Zeigen</translation>
    </message>
    <message>
        <source>Paste URL</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Pause All</source>
        <translation>Alle anhalten</translation>
    </message>
    <message>
        <source>Resume All</source>
        <translation>Alle fortsetzen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
</context>
<context>
    <name>vantelo::UpdatesController</name>
    <message>
        <source>Update Downloader…</source>
        <translation>Downloader aktualisieren…</translation>
    </message>
    <message>
        <source>Restore Previous Downloader</source>
        <translation>Vorherigen Downloader wiederherstellen</translation>
    </message>
    <message>
        <source>Install JavaScript Runtime (Deno)…</source>
        <translation>JavaScript-Laufzeit (Deno) installieren…</translation>
    </message>
    <message>
        <source>The downloader was updated to version %1.</source>
        <translation>Der Downloader wurde auf Version %1 aktualisiert.</translation>
    </message>
    <message>
        <source>The downloader was not updated; it stays as it was.

%1</source>
        <translation>Der Downloader wurde nicht aktualisiert; er bleibt unverändert.

%1</translation>
    </message>
    <message>
        <source>The JavaScript runtime %1 was installed.</source>
        <translation>Die JavaScript-Laufzeitumgebung %1 wurde installiert.</translation>
    </message>
    <message>
        <source>Deno was not installed.

%1</source>
        <translation>Deno wurde nicht installiert.

%1</translation>
    </message>
    <message>
        <source>A newer downloader is available. Update it now?</source>
        <translation>Ein neuerer Downloader ist verfügbar. Jetzt aktualisieren?</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Vantelo downloads the latest release of its downloader, checks its signature and checksum, and replaces the current downloader with it. The current one is kept and can be restored. Update now?</source>
        <translation>Vantelo lädt die neueste Version seines Downloaders herunter, prüft deren Signatur und Prüfsumme und ersetzt damit den aktuellen Downloader. Der aktuelle wird aufbewahrt und kann wiederhergestellt werden. Jetzt aktualisieren?</translation>
    </message>
    <message>
        <source>Downloading the latest downloader…</source>
        <translation>Der neueste Downloader wird heruntergeladen…</translation>
    </message>
    <message>
        <source>The previous downloader could not be restored.

%1</source>
        <translation>Der vorherige Downloader konnte nicht wiederhergestellt werden.

%1</translation>
    </message>
    <message>
        <source>The previous downloader is back.</source>
        <translation>Der vorherige Downloader ist wiederhergestellt.</translation>
    </message>
    <message>
        <source>Vantelo downloads Deno, a JavaScript runtime the downloader needs on some sites, checks it against its published checksum and installs it in its tool folder. Install now?</source>
        <translation>Vantelo lädt Deno herunter, eine JavaScript-Laufzeitumgebung, die der Downloader auf manchen Websites braucht, prüft es anhand seiner veröffentlichten Prüfsumme und installiert es in seinem Werkzeugordner. Jetzt installieren?</translation>
    </message>
    <message>
        <source>Downloading Deno…</source>
        <translation>Deno wird heruntergeladen…</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>FailureReason</name>
    <message>
        <source>Bot check: sign-in needed</source>
        <translation>Contrôle anti-robot : connexion requise</translation>
    </message>
    <message>
        <source>Age check: sign-in needed</source>
        <translation>Vérification de l&apos;âge : connexion requise</translation>
    </message>
    <message>
        <source>Private video</source>
        <translation>Vidéo privée</translation>
    </message>
    <message>
        <source>Not available in your country</source>
        <translation>Non disponible dans votre pays</translation>
    </message>
    <message>
        <source>Video removed or unavailable</source>
        <translation>Vidéo supprimée ou indisponible</translation>
    </message>
    <message>
        <source>Sign-in needed</source>
        <translation>Connexion requise</translation>
    </message>
    <message>
        <source>The downloader needs a JavaScript runtime</source>
        <translation>L&apos;outil de téléchargement a besoin d&apos;un environnement d&apos;exécution JavaScript</translation>
    </message>
    <message>
        <source>The downloader cannot read this site</source>
        <translation>L&apos;outil de téléchargement ne sait pas lire ce site</translation>
    </message>
    <message>
        <source>The downloader does not know this site</source>
        <translation>L&apos;outil de téléchargement ne connaît pas ce site</translation>
    </message>
    <message>
        <source>Forbidden (HTTP 403)</source>
        <translation>Accès interdit (HTTP 403)</translation>
    </message>
    <message>
        <source>Not found (HTTP 404)</source>
        <translation>Introuvable (HTTP 404)</translation>
    </message>
    <message>
        <source>Gone (HTTP 410)</source>
        <translation>N&apos;existe plus (HTTP 410)</translation>
    </message>
    <message>
        <source>Too many requests (HTTP 429)</source>
        <translation>Trop de requêtes (HTTP 429)</translation>
    </message>
    <message>
        <source>No space left on the disk</source>
        <translation>Plus d&apos;espace libre sur le disque</translation>
    </message>
    <message>
        <source>No permission to write the file</source>
        <translation>Pas d&apos;autorisation pour écrire le fichier</translation>
    </message>
    <message>
        <source>Network unreachable</source>
        <translation>Réseau inaccessible</translation>
    </message>
    <message>
        <source>Server name not found</source>
        <translation>Nom du serveur introuvable</translation>
    </message>
    <message>
        <source>Connection refused</source>
        <translation>Connexion refusée</translation>
    </message>
    <message>
        <source>Timed out</source>
        <translation>Délai dépassé</translation>
    </message>
    <message>
        <source>The downloader printed nothing for too long and was stopped</source>
        <translation>L&apos;outil de téléchargement n&apos;a rien affiché trop longtemps et a été arrêté</translation>
    </message>
    <message>
        <source>The downloader took too long and was stopped</source>
        <translation>L&apos;outil de téléchargement a pris trop de temps et a été arrêté</translation>
    </message>
    <message>
        <source>The downloader printed too much and was stopped</source>
        <translation>L&apos;outil de téléchargement a affiché trop de texte et a été arrêté</translation>
    </message>
    <message>
        <source>The downloader could not be started</source>
        <translation>L&apos;outil de téléchargement n&apos;a pas pu être lancé</translation>
    </message>
    <message>
        <source>The downloader could not be started: %1</source>
        <translation>L&apos;outil de téléchargement n&apos;a pas pu être lancé : %1</translation>
    </message>
    <message>
        <source>The downloader was ended by signal %1 (%2)</source>
        <translation>L&apos;outil de téléchargement a été arrêté par le signal %1 (%2)</translation>
    </message>
    <message>
        <source>The downloader printed nothing for %1 minutes and was stopped</source>
        <translation>L&apos;outil de téléchargement n&apos;a rien affiché pendant %1 minutes et a été arrêté</translation>
    </message>
    <message>
        <source>Server error (HTTP %1)</source>
        <translation>Erreur du serveur (HTTP %1)</translation>
    </message>
    <message>
        <source>Use cookies from…</source>
        <translation>Utiliser les cookies de…</translation>
    </message>
    <message>
        <source>Update Downloader</source>
        <translation>Mettre à jour l&apos;outil de téléchargement</translation>
    </message>
</context>
<context>
    <name>Progress</name>
    <message>
        <source>%1 of %2</source>
        <translation>%1 sur %2</translation>
    </message>
    <message>
        <source>Speed: %1</source>
        <translation>Vitesse : %1</translation>
    </message>
    <message>
        <source>ETA: %1</source>
        <translation>Reste : %1</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>%1 could not be renamed to %2: %3</source>
        <translation>%1 n&apos;a pas pu être renommé en %2 : %3</translation>
    </message>
    <message>
        <source>%1 could not be kept as %2.</source>
        <translation>%1 n&apos;a pas pu être conservé sous %2.</translation>
    </message>
    <message>
        <source>%1 could not be made executable: %2</source>
        <translation>%1 n&apos;a pas pu être rendu exécutable : %2</translation>
    </message>
    <message>
        <source>%1 could not be opened: %2</source>
        <translation>%1 n&apos;a pas pu être ouvert : %2</translation>
    </message>
    <message>
        <source>%1 could not be written to the disk: %2</source>
        <translation>%1 n&apos;a pas pu être écrit sur le disque : %2</translation>
    </message>
    <message>
        <source>%1 and %2 cannot be exchanged: one of them is missing.</source>
        <translation>%1 et %2 ne peuvent pas être échangés : l&apos;un des deux est manquant.</translation>
    </message>
    <message>
        <source>exit status %1</source>
        <translation>code de sortie %1</translation>
    </message>
    <message>
        <source>could not start: %1</source>
        <translation>n&apos;a pas pu démarrer : %1</translation>
    </message>
    <message>
        <source>took too long</source>
        <translation>a pris trop de temps</translation>
    </message>
    <message>
        <source>wrote too much</source>
        <translation>a produit trop de sortie</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>a été arrêté</translation>
    </message>
    <message>
        <source>The checksum list names %1 twice with different checksums.</source>
        <translation>La liste des sommes de contrôle cite %1 deux fois avec des sommes différentes.</translation>
    </message>
    <message>
        <source>The checksum list has no checksum for %1.</source>
        <translation>La liste des sommes de contrôle ne contient aucune somme pour %1.</translation>
    </message>
    <message>
        <source>The published checksum is not a SHA-256 checksum.</source>
        <translation>La somme de contrôle publiée n&apos;est pas une somme SHA-256.</translation>
    </message>
    <message>
        <source>%1 could not be read: %2</source>
        <translation>%1 n&apos;a pas pu être lu : %2</translation>
    </message>
    <message>
        <source>The signing key is not an armored OpenPGP public key.</source>
        <translation>La clé de signature n&apos;est pas une clé publique OpenPGP en armure ASCII.</translation>
    </message>
    <message>
        <source>The signing key is damaged (its armor checksum does not match).</source>
        <translation>La clé de signature est endommagée (la somme de contrôle de son armure ne correspond pas).</translation>
    </message>
    <message>
        <source>The release&apos;s signature cannot be checked: the program gpgv (GnuPG) was not found. Install it (Debian package gpgv) and try again.</source>
        <translation>La signature de la version publiée ne peut pas être vérifiée : le programme gpgv (GnuPG) est introuvable. Installez-le (paquet Debian gpgv) et réessayez.</translation>
    </message>
    <message>
        <source>%1 could not be written: %2</source>
        <translation>%1 n&apos;a pas pu être écrit : %2</translation>
    </message>
    <message>
        <source>The release&apos;s signature could not be checked: gpgv %1.</source>
        <translation>La signature de la version publiée n&apos;a pas pu être vérifiée : gpgv %1.</translation>
    </message>
    <message>
        <source>it is not a good signature by the trusted key</source>
        <translation>ce n&apos;est pas une signature valide de la clé de confiance</translation>
    </message>
    <message>
        <source>it was made by another key than the trusted one</source>
        <translation>elle a été faite avec une autre clé que la clé de confiance</translation>
    </message>
    <message>
        <source>the list was changed after it was signed</source>
        <translation>la liste a été modifiée après avoir été signée</translation>
    </message>
    <message>
        <source>The release&apos;s checksum list failed the signature check: %1.</source>
        <translation>La liste des sommes de contrôle de la version publiée a échoué à la vérification de signature : %1.</translation>
    </message>
    <message>
        <source>%1 MiB</source>
        <translation>%1 Mio</translation>
    </message>
    <message>
        <source>%1 KiB</source>
        <translation>%1 Kio</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 octets</translation>
    </message>
    <message>
        <source>%1 is not a regular file.</source>
        <translation>%1 n&apos;est pas un fichier ordinaire.</translation>
    </message>
    <message>
        <source>%1 is larger than the %2 bytes allowed for it.</source>
        <translation>%1 dépasse les %2 octets permis.</translation>
    </message>
    <message>
        <source>The published checksum file names %1 twice with different checksums.</source>
        <translation>Le fichier de sommes de contrôle publié nomme %1 deux fois avec des sommes différentes.</translation>
    </message>
    <message>
        <source>The published checksum file has no checksum for %1.</source>
        <translation>Le fichier de sommes de contrôle publié ne contient aucune somme pour %1.</translation>
    </message>
    <message>
        <source>The published checksum file has several checksums and none named %1.</source>
        <translation>Le fichier de sommes de contrôle publié contient plusieurs sommes, mais aucune pour %1.</translation>
    </message>
    <message>
        <source>The signing key is not an OpenPGP public key.</source>
        <translation>La clé de signature n&apos;est pas une clé publique OpenPGP.</translation>
    </message>
    <message>
        <source>The signing key is of an OpenPGP version that is not supported (%1).</source>
        <translation>La clé de signature est d&apos;une version OpenPGP non prise en charge (%1).</translation>
    </message>
    <message>
        <source>The release&apos;s checksum list failed the signature check: it was made by another key than the trusted one (%1, not %2).</source>
        <translation>La liste de sommes de contrôle de la version a échoué à la vérification de signature : elle a été signée par une autre clé que la clé de confiance (%1, pas %2).</translation>
    </message>
    <message>
        <source>The archive %1 is damaged or not a zip archive.</source>
        <translation>L&apos;archive %1 est endommagée ou n&apos;est pas une archive zip.</translation>
    </message>
    <message>
        <source>The archive %1 holds no file named %2.</source>
        <translation>L&apos;archive %1 ne contient aucun fichier nommé %2.</translation>
    </message>
    <message>
        <source>The archive %1 is encrypted.</source>
        <translation>L&apos;archive %1 est chiffrée.</translation>
    </message>
    <message>
        <source>The archive %1 is packed with a method that cannot be unpacked here (%2).</source>
        <translation>L&apos;archive %1 est compressée avec une méthode qui ne peut pas être décompressée ici (%2).</translation>
    </message>
    <message>
        <source>The archive %1 cannot be unpacked: the decompressor did not start.</source>
        <translation>L&apos;archive %1 ne peut pas être décompressée : le décompresseur n&apos;a pas démarré.</translation>
    </message>
    <message>
        <source>The unpacking was cancelled.</source>
        <translation>La décompression a été annulée.</translation>
    </message>
    <message>
        <source>The archive %1 unpacks to more than the %2 allowed for it.</source>
        <translation>L&apos;archive %1 se décompresse en plus que les %2 permis.</translation>
    </message>
</context>
<context>
    <name>Quality</name>
    <message>
        <source>Best (the tool&apos;s choice)</source>
        <translation>Meilleure (choix de l&apos;outil)</translation>
    </message>
    <message>
        <source>Audio only</source>
        <translation>Audio seulement</translation>
    </message>
    <message>
        <source>up to %1p</source>
        <translation>jusqu&apos;à %1p</translation>
    </message>
    <message>
        <source>single-file formats only: no ffmpeg program to merge video and audio</source>
        <translation>formats en un seul fichier uniquement : pas de programme ffmpeg pour fusionner vidéo et audio</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>The settings file %1 cannot be read: %2</source>
        <translation>Le fichier de réglages %1 ne peut pas être lu : %2</translation>
    </message>
    <message>
        <source>The settings file %1 holds no dictionary.</source>
        <translation>Le fichier de réglages %1 ne contient pas de dictionnaire.</translation>
    </message>
    <message>
        <source>The settings cannot be kept: %1</source>
        <translation>Les réglages ne peuvent pas être conservés : %1</translation>
    </message>
    <message>
        <source>The settings file %1 cannot be written: %2</source>
        <translation>Le fichier de réglages %1 ne peut pas être écrit : %2</translation>
    </message>
</context>
<context>
    <name>TFrmMain</name>
    <message>
        <source>its content is not a property list that can be changed</source>
        <translation>son contenu n&apos;est pas une liste de propriétés modifiable</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>À propos de %1</translation>
    </message>
    <message>
        <source>A download is in progress. Quit Vantelo?</source>
        <translation>Un téléchargement est en cours. Quitter Vantelo ?</translation>
    </message>
    <message>
        <source>A conversion is in progress. Quit Vantelo?</source>
        <translation>Une conversion est en cours. Quitter Vantelo ?</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>The settings file %1 could not be written: %2.</source>
        <translation>Le fichier de réglages %1 n&apos;a pas pu être écrit : %2.</translation>
    </message>
    <message>
        <source>Paste URL</source>
        <translation>Coller</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Charger</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Ouvrir le fichier</translation>
    </message>
    <message>
        <source>Open Output Folder</source>
        <translation>Ouvrir le dossier de sortie</translation>
    </message>
    <message>
        <source>Adds the video page whose address is on the clipboard to the list</source>
        <translation>Ajoute à la liste la page vidéo dont l&apos;adresse est dans le presse-papiers</translation>
    </message>
    <message>
        <source>Downloads the waiting videos one after another</source>
        <translation>Télécharge les vidéos en attente l&apos;une après l&apos;autre</translation>
    </message>
    <message>
        <source>Videos</source>
        <translation>Vidéos</translation>
    </message>
    <message>
        <source>The videos to download, each with its state, amount, speed and time left</source>
        <translation>Les vidéos à télécharger, chacune avec son état, sa quantité, sa vitesse et son temps restant</translation>
    </message>
    <message>
        <source>Converts every finished download with the chosen format</source>
        <translation>Convertit chaque téléchargement terminé au format choisi</translation>
    </message>
    <message>
        <source>The format finished downloads are converted to</source>
        <translation>Le format vers lequel les téléchargements terminés sont convertis</translation>
    </message>
    <message>
        <source>The folder downloads are saved in</source>
        <translation>Le dossier où les téléchargements sont enregistrés</translation>
    </message>
    <message>
        <source>Choose Output Folder</source>
        <translation>Choisir le dossier de sortie</translation>
    </message>
    <message>
        <source>Chooses the folder downloads are saved in</source>
        <translation>Choisit le dossier où les téléchargements sont enregistrés</translation>
    </message>
    <message>
        <source>Shows the output folder in the file manager</source>
        <translation>Affiche le dossier de sortie dans le gestionnaire de fichiers</translation>
    </message>
    <message>
        <source>Adding files, this may take some time, please wait...</source>
        <translation>Ajout des fichiers, veuillez patienter...</translation>
    </message>
    <message>
        <source>Convert to:</source>
        <translation>Convertir :</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Vidéo</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Save to:</source>
        <translation>Dans :</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>Pause and Quit</source>
        <translation>Mettre en pause et quitter</translation>
    </message>
    <message>
        <source>Quit and Discard</source>
        <translation>Quitter et abandonner</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>Préférences…</translation>
    </message>
    <message>
        <source>Links</source>
        <translation>Liens</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>Téléchargements</translation>
    </message>
    <message>
        <source>Downloader</source>
        <translation>Outil de téléchargement</translation>
    </message>
</context>
<context>
    <name>TfrmAbout</name>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>© 2026 Orrindale. All rights reserved.</source>
        <translation>© 2026 Orrindale. Tous droits réservés.</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Downloader: version unknown</source>
        <translation>Outil de téléchargement : version inconnue</translation>
    </message>
    <message>
        <source>Downloader: %1</source>
        <translation>Outil de téléchargement : %1</translation>
    </message>
</context>
<context>
    <name>TfrmDetails</name>
    <message>
        <source>Details</source>
        <translation>Détails</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copier</translation>
    </message>
    <message>
        <source>Details: %1</source>
        <translation>Détails : %1</translation>
    </message>
</context>
<context>
    <name>TfrmHistory</name>
    <message>
        <source>History</source>
        <translation>Historique</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>Fichiers CSV (*.csv)</translation>
    </message>
    <message>
        <source>Search titles and addresses</source>
        <translation>Rechercher dans les titres et les adresses</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Rechercher</translation>
    </message>
    <message>
        <source>Shows the downloads whose title or address holds every word typed</source>
        <translation>Affiche les téléchargements dont le titre ou l&apos;adresse contient chaque mot saisi</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Tous</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Échec</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Afficher</translation>
    </message>
    <message>
        <source>Shows all downloads, the finished ones or the failed ones</source>
        <translation>Affiche tous les téléchargements, ceux terminés ou ceux en échec</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>Téléchargements</translation>
    </message>
    <message>
        <source>The downloads that ended, newest first, with their date, size and outcome</source>
        <translation>Les téléchargements terminés, les plus récents d&apos;abord, avec leur date, leur taille et leur résultat</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>Opens the downloaded file</source>
        <translation>Ouvre le fichier téléchargé</translation>
    </message>
    <message>
        <source>Show in Folder</source>
        <translation>Afficher dans le dossier</translation>
    </message>
    <message>
        <source>Shows the file&apos;s folder</source>
        <translation>Affiche le dossier du fichier</translation>
    </message>
    <message>
        <source>Add Again</source>
        <translation>Ajouter à nouveau</translation>
    </message>
    <message>
        <source>Puts the selected downloads back into the list of videos</source>
        <translation>Remet les téléchargements choisis dans la liste des vidéos</translation>
    </message>
    <message>
        <source>Remove from History</source>
        <translation>Retirer de l&apos;historique</translation>
    </message>
    <message>
        <source>Forgets the selected downloads</source>
        <translation>Oublie les téléchargements choisis</translation>
    </message>
    <message>
        <source>Clear History…</source>
        <translation>Effacer l&apos;historique…</translation>
    </message>
    <message>
        <source>Forgets every download</source>
        <translation>Oublie tous les téléchargements</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Exporter…</translation>
    </message>
    <message>
        <source>Writes the downloads shown to a CSV file</source>
        <translation>Écrit les téléchargements affichés dans un fichier CSV</translation>
    </message>
    <message>
        <source>The file is no longer there.</source>
        <translation>Le fichier n&apos;est plus là.</translation>
    </message>
    <message>
        <source>Forget every download in the history? The files stay.</source>
        <translation>Oublier tous les téléchargements de l&apos;historique ? Les fichiers restent.</translation>
    </message>
    <message>
        <source>Export History</source>
        <translation>Exporter l&apos;historique</translation>
    </message>
    <message>
        <source>The history was exported to %1.</source>
        <translation>L&apos;historique a été exporté vers %1.</translation>
    </message>
</context>
<context>
    <name>TfrmPart</name>
    <message>
        <source>Download Part</source>
        <translation>Télécharger une partie</translation>
    </message>
    <message>
        <source>h:mm:ss</source>
        <translation>h:mm:ss</translation>
    </message>
    <message>
        <source>Start of the part</source>
        <translation>Début de la partie</translation>
    </message>
    <message>
        <source>End of the part</source>
        <translation>Fin de la partie</translation>
    </message>
    <message>
        <source>&amp;Start:</source>
        <translation>&amp;Début :</translation>
    </message>
    <message>
        <source>&amp;End:</source>
        <translation>&amp;Fin :</translation>
    </message>
    <message>
        <source>Why the part is not taken</source>
        <translation>Pourquoi la partie n’est pas acceptée</translation>
    </message>
    <message>
        <source>Download Part: %1</source>
        <translation>Télécharger une partie : %1</translation>
    </message>
    <message>
        <source>The video is %1 long.</source>
        <translation>La vidéo dure %1.</translation>
    </message>
    <message>
        <source>The video&apos;s length is not known: any end is taken. Leave both times empty for the whole video.</source>
        <translation>La durée de la vidéo n’est pas connue : toute fin est acceptée. Laissez les deux temps vides pour la vidéo entière.</translation>
    </message>
    <message>
        <source>Enter the start.</source>
        <translation>Saisissez le début.</translation>
    </message>
    <message>
        <source>The start is not a time such as 1:02:03, 2:05 or 75.</source>
        <translation>Le début n’est pas un temps comme 1:02:03, 2:05 ou 75.</translation>
    </message>
    <message>
        <source>Enter the end.</source>
        <translation>Saisissez la fin.</translation>
    </message>
    <message>
        <source>The end is not a time such as 1:02:03, 2:05 or 75.</source>
        <translation>La fin n’est pas un temps comme 1:02:03, 2:05 ou 75.</translation>
    </message>
    <message>
        <source>The start must come before the end.</source>
        <translation>Le début doit précéder la fin.</translation>
    </message>
    <message>
        <source>The end lies beyond the video&apos;s length (%1).</source>
        <translation>La fin dépasse la durée de la vidéo (%1).</translation>
    </message>
</context>
<context>
    <name>TfrmPreferences</name>
    <message>
        <source>Preferences</source>
        <translation>Préférences</translation>
    </message>
    <message>
        <source>Cookies files (*.txt);;All files (*)</source>
        <translation>Fichiers de cookies (*.txt);;Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>Save to:</source>
        <translation>Dans :</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>Check for downloader updates daily</source>
        <translation>Rechercher chaque jour les mises à jour de l&apos;outil de téléchargement</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Aucun</translation>
    </message>
    <message>
        <source>Use cookies from:</source>
        <translation>Utiliser les cookies de :</translation>
    </message>
    <message>
        <source>cookies.txt (optional)</source>
        <translation>cookies.txt (facultatif)</translation>
    </message>
    <message>
        <source>Cookies file:</source>
        <translation>Fichier de cookies :</translation>
    </message>
    <message>
        <source>Cookies File</source>
        <translation>Fichier de cookies</translation>
    </message>
    <message>
        <source>Simultaneous downloads:</source>
        <translation>Téléchargements simultanés :</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualité :</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Général</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>Téléchargements</translation>
    </message>
    <message>
        <source>none; language codes such as en,de, or all</source>
        <translation>aucun ; codes de langue comme en,de, ou all</translation>
    </message>
    <message>
        <source>Subtitles:</source>
        <translation>Sous-titres :</translation>
    </message>
    <message>
        <source>Also the site&apos;s automatic subtitles</source>
        <translation>Aussi les sous-titres automatiques du site</translation>
    </message>
    <message>
        <source>Put the subtitles into the file (else beside it)</source>
        <translation>Intégrer les sous-titres au fichier (sinon à côté)</translation>
    </message>
    <message>
        <source>Put the title, date, description, chapters and cover into the file</source>
        <translation>Écrire le titre, la date, la description, les chapitres et la pochette dans le fichier</translation>
    </message>
    <message>
        <source>the downloader&apos;s choice; a language code such as de</source>
        <translation>le choix du téléchargeur ; un code de langue comme de</translation>
    </message>
    <message>
        <source>Audio language:</source>
        <translation>Langue audio :</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Désactivé</translation>
    </message>
    <message>
        <source>Remove the segments</source>
        <translation>Couper les segments</translation>
    </message>
    <message>
        <source>Mark them as chapters</source>
        <translation>Les marquer comme chapitres</translation>
    </message>
    <message>
        <source>SponsorBlock:</source>
        <translation>SponsorBlock :</translation>
    </message>
    <message>
        <source>Categories:</source>
        <translation>Catégories :</translation>
    </message>
    <message>
        <source>the public service</source>
        <translation>le service public</translation>
    </message>
    <message>
        <source>SponsorBlock service:</source>
        <translation>Service SponsorBlock :</translation>
    </message>
    <message>
        <source>File names:</source>
        <translation>Noms de fichier :</translation>
    </message>
    <message>
        <source>none; bytes a second such as 500K or 2M</source>
        <translation>aucune ; octets par seconde comme 500K ou 2M</translation>
    </message>
    <message>
        <source>Speed limit:</source>
        <translation>Limite de débit :</translation>
    </message>
    <message>
        <source>none; such as socks5://127.0.0.1:1080</source>
        <translation>aucun ; par exemple socks5://127.0.0.1:1080</translation>
    </message>
    <message>
        <source>Proxy:</source>
        <translation>Proxy :</translation>
    </message>
    <message>
        <source>Problem</source>
        <translation>Problème</translation>
    </message>
    <message>
        <source>Keep a history of downloads</source>
        <translation>Tenir un historique des téléchargements</translation>
    </message>
    <message>
        <source>Hold back videos downloaded before until I download them anyway</source>
        <translation>Retenir les vidéos déjà téléchargées jusqu&apos;à ce que je les télécharge quand même</translation>
    </message>
    <message>
        <source>Add web addresses copied in other programs</source>
        <translation>Ajouter les adresses web copiées dans d’autres programmes</translation>
    </message>
    <message>
        <source>Show an icon in the system tray</source>
        <translation>Afficher une icône dans la zone de notification</translation>
    </message>
    <message>
        <source>Closing the window keeps Vantelo running in the tray</source>
        <translation>Fermer la fenêtre laisse Vantelo actif dans la zone de notification</translation>
    </message>
</context>
<context>
    <name>vantelo::BatchLookup</name>
    <message>
        <source>The lookup took too long.</source>
        <translation>La recherche a pris trop de temps.</translation>
    </message>
    <message>
        <source>The downloader tool gave no answer for this address.</source>
        <translation>L&apos;outil de téléchargement n&apos;a donné aucune réponse pour cette adresse.</translation>
    </message>
</context>
<context>
    <name>vantelo::DenoInstaller</name>
    <message>
        <source>Deno publishes no program for this system.</source>
        <translation>Deno ne publie aucun programme pour ce système.</translation>
    </message>
    <message>
        <source>The tool folder %1 cannot take the download: %2</source>
        <translation>Le dossier d&apos;outils %1 ne peut pas recevoir le téléchargement : %2</translation>
    </message>
    <message>
        <source>The installation was cancelled.</source>
        <translation>L&apos;installation a été annulée.</translation>
    </message>
    <message>
        <source>The downloaded %1 does not match its published checksum (SHA-256 %2, published %3).</source>
        <translation>Le fichier téléchargé %1 ne correspond pas à sa somme de contrôle publiée (SHA-256 %2, publiée %3).</translation>
    </message>
    <message>
        <source>The downloaded Deno does not work (%1).</source>
        <translation>Le Deno téléchargé ne fonctionne pas (%1).</translation>
    </message>
    <message>
        <source>The archive could not be unpacked: %1</source>
        <translation>L&apos;archive n&apos;a pas pu être décompressée : %1</translation>
    </message>
</context>
<context>
    <name>vantelo::DownloadQueue</name>
    <message>
        <source>%1 (started over: the server cannot resume)</source>
        <translation>%1 (recommencé : le serveur ne peut pas reprendre)</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>The downloader saved no file</source>
        <translation>L&apos;outil de téléchargement n&apos;a enregistré aucun fichier</translation>
    </message>
    <message>
        <source>Converting %1 %</source>
        <translation>Conversion %1 %</translation>
    </message>
    <message>
        <source>Converting %1 %, %2 left</source>
        <translation>Conversion %1 %, encore %2</translation>
    </message>
    <message>
        <source>no audio track in &quot;%1&quot;: the downloader&apos;s choice</source>
        <translation>aucune piste audio en &quot;%1&quot; : le choix du téléchargeur</translation>
    </message>
    <message>
        <source>The conversion failed</source>
        <translation>La conversion a échoué</translation>
    </message>
</context>
<context>
    <name>vantelo::Fetch</name>
    <message>
        <source>The address %1 is not valid.</source>
        <translation>L&apos;adresse %1 n&apos;est pas valide.</translation>
    </message>
    <message>
        <source>%1 could not be written: %2</source>
        <translation>%1 n&apos;a pas pu être écrit : %2</translation>
    </message>
    <message>
        <source>The server answered HTTP %1 (%2) for %3.</source>
        <translation>Le serveur a répondu HTTP %1 (%2) pour %3.</translation>
    </message>
    <message>
        <source>The server stopped answering (timed out) while sending %1.</source>
        <translation>Le serveur a cessé de répondre (délai dépassé) pendant l&apos;envoi de %1.</translation>
    </message>
    <message>
        <source>No network: %1 could not be reached (%2).</source>
        <translation>Pas de réseau : %1 n&apos;a pas pu être joint (%2).</translation>
    </message>
    <message>
        <source>The download of %1 was cut short (%2 of %3 bytes).</source>
        <translation>Le téléchargement de %1 a été interrompu (%2 octets sur %3).</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>inconnu</translation>
    </message>
    <message>
        <source>The download of %1 failed: %2</source>
        <translation>Le téléchargement de %1 a échoué : %2</translation>
    </message>
    <message>
        <source>%1 is larger than the %2 allowed for it; the download was stopped.</source>
        <translation>%1 dépasse les %2 permis ; le téléchargement a été arrêté.</translation>
    </message>
</context>
<context>
    <name>vantelo::HistoryController</name>
    <message>
        <source>History…</source>
        <translation>Historique…</translation>
    </message>
    <message>
        <source>Nothing new is kept in the history now. Clear what it holds too?</source>
        <translation>L&apos;historique ne garde plus rien de nouveau. Effacer aussi ce qu&apos;il contient ?</translation>
    </message>
</context>
<context>
    <name>vantelo::HistoryDatabase</name>
    <message>
        <source>The history %1 %2: %3</source>
        <translation>L&apos;historique %1 %2 : %3</translation>
    </message>
    <message>
        <source>cannot be opened</source>
        <translation>ne peut pas être ouvert</translation>
    </message>
    <message>
        <source>cannot be read</source>
        <translation>ne peut pas être lu</translation>
    </message>
    <message>
        <source>cannot be written</source>
        <translation>ne peut pas être écrit</translation>
    </message>
    <message>
        <source>The history %1 is damaged (%2) and cannot be set aside: %3</source>
        <translation>L&apos;historique %1 est endommagé (%2) et ne peut pas être mis de côté : %3</translation>
    </message>
    <message>
        <source>The history %1 was damaged (%2). It was kept as &quot;%3&quot;; a new history was started.</source>
        <translation>L&apos;historique %1 était endommagé (%2). Il a été gardé sous « %3 » ; un nouvel historique a été commencé.</translation>
    </message>
    <message>
        <source>The history %1 was written by a newer version of the program.</source>
        <translation>L&apos;historique %1 a été écrit par une version plus récente du programme.</translation>
    </message>
    <message>
        <source>cannot be brought up to date</source>
        <translation>ne peut pas être mis à jour</translation>
    </message>
    <message>
        <source>The history %1 is not open.</source>
        <translation>L&apos;historique %1 n&apos;est pas ouvert.</translation>
    </message>
    <message>
        <source>The history cannot be exported to %1: %2</source>
        <translation>L&apos;historique ne peut pas être exporté vers %1 : %2</translation>
    </message>
</context>
<context>
    <name>vantelo::HistoryModel</name>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Échec</translation>
    </message>
    <message>
        <source>Removed before finishing</source>
        <translation>Retiré avant la fin</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titre</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Résultat</translation>
    </message>
</context>
<context>
    <name>vantelo::LaunchAddresses</name>
    <message>
        <source>Not added: the address %1 is too long.</source>
        <translation>Non ajoutée : l’adresse %1 est trop longue.</translation>
    </message>
    <message>
        <source>Not added: %1 is not an http or https address.</source>
        <translation>Non ajouté : %1 n’est pas une adresse http ou https.</translation>
    </message>
    <message>
        <source>Not added: the link %1 is too long.</source>
        <translation>Non ajouté : le lien %1 est trop long.</translation>
    </message>
    <message>
        <source>Not added: %1 is not a link Vantelo opens.</source>
        <translation>Non ajouté : %1 n’est pas un lien que Vantelo ouvre.</translation>
    </message>
    <message>
        <source>Not added: the link %1 names no address.</source>
        <translation>Non ajouté : le lien %1 ne donne aucune adresse.</translation>
    </message>
</context>
<context>
    <name>vantelo::LinkAdder</name>
    <message>
        <source>The playlist could not be listed: %1</source>
        <translation>La playlist n&apos;a pas pu être listée : %1</translation>
    </message>
    <message>
        <source>%1 is larger than %2: only its first %2 were read, and the last %3 were left out.</source>
        <translation>%1 dépasse %2 : seuls ses %2 premiers ont été lus, et les %3 derniers ont été laissés de côté.</translation>
    </message>
</context>
<context>
    <name>vantelo::LinkFile</name>
    <message>
        <source>%1 could not be read: %2</source>
        <translation>%1 n&apos;a pas pu être lu : %2</translation>
    </message>
    <message>
        <source>%1 is not a file of links: it is a folder, a pipe or a device.</source>
        <translation>%1 n&apos;est pas un fichier de liens : c&apos;est un dossier, un tube ou un périphérique.</translation>
    </message>
</context>
<context>
    <name>vantelo::LinksController</name>
    <message>
        <source>Paste Playlist URL</source>
        <translation>Coller une playlist</translation>
    </message>
    <message>
        <source>Add Links from File…</source>
        <translation>Ajouter des liens depuis un fichier…</translation>
    </message>
    <message>
        <source>Add Links from File</source>
        <translation>Ajouter des liens depuis un fichier</translation>
    </message>
    <message>
        <source>Text files (*.txt);;All files (*)</source>
        <translation>Fichiers texte (*.txt);;Tous les fichiers (*)</translation>
    </message>
    <message numerus="yes">
        <source>%n link(s) already in the list were not added again.</source>
        <translation>
            <numerusform>%n lien déjà dans la liste n&apos;a pas été ajouté de nouveau.</numerusform>
            <numerusform>%n liens déjà dans la liste n&apos;ont pas été ajoutés de nouveau.</numerusform>
        </translation>
    </message>
    <message>
        <source>The playlist has more than %1 entries. Add the rest?</source>
        <translation>La playlist contient plus de %1 entrées. Ajouter le reste ?</translation>
    </message>
    <message>
        <source>Add All</source>
        <translation>Tout ajouter</translation>
    </message>
    <message>
        <source>Stop Here</source>
        <translation>S&apos;arrêter là</translation>
    </message>
</context>
<context>
    <name>vantelo::ListCommands</name>
    <message>
        <source>Pause All</source>
        <translation>Tout mettre en pause</translation>
    </message>
    <message>
        <source>Ctrl+Shift+P</source>
        <translation>Ctrl+Shift+P</translation>
    </message>
    <message>
        <source>Resume All</source>
        <translation>Tout reprendre</translation>
    </message>
    <message>
        <source>Ctrl+Shift+R</source>
        <translation>Ctrl+Shift+R</translation>
    </message>
    <message>
        <source>Clear Finished</source>
        <translation>Effacer les terminés</translation>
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
        <translation>Téléchargements terminés</translation>
    </message>
    <message>
        <source>Finished: %1. Failed: %2.</source>
        <translation>Terminés : %1. Échoués : %2.</translation>
    </message>
</context>
<context>
    <name>vantelo::PlaylistListing</name>
    <message>
        <source>The downloader tool could not list this address.</source>
        <translation>L&apos;outil de téléchargement n&apos;a pas pu lister cette adresse.</translation>
    </message>
    <message>
        <source>The listing took too long.</source>
        <translation>Le listage a pris trop de temps.</translation>
    </message>
</context>
<context>
    <name>vantelo::QueueStore</name>
    <message>
        <source>The saved download list &quot;%1&quot; could not be read (%2).</source>
        <translation>La liste de téléchargements enregistrée « %1 » n&apos;a pas pu être lue (%2).</translation>
    </message>
    <message>
        <source> It was kept as &quot;%1.bad&quot;; the list starts empty.</source>
        <translation> Elle a été conservée sous « %1.bad » ; la liste commence vide.</translation>
    </message>
    <message>
        <source> It could not be set aside (%1) and will be replaced; the list starts empty.</source>
        <translation> Elle n&apos;a pas pu être mise de côté (%1) et sera remplacée ; la liste commence vide.</translation>
    </message>
    <message>
        <source>The download list could not be saved to &quot;%1&quot;: %2</source>
        <translation>La liste de téléchargements n&apos;a pas pu être enregistrée dans « %1 » : %2</translation>
    </message>
    <message>
        <source>The kept file name &quot;%1&quot; is not a plain file name.</source>
        <translation>Le nom de fichier conservé « %1 » n’est pas un simple nom de fichier.</translation>
    </message>
    <message>
        <source>The kept target path &quot;%1&quot; is not the file name inside a folder.</source>
        <translation>Le chemin de destination conservé « %1 » n’est pas le nom du fichier dans un dossier.</translation>
    </message>
</context>
<context>
    <name>vantelo::RowMenu</name>
    <message>
        <source>Resume</source>
        <translation>Reprendre</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Mettre en pause</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Convertir</translation>
    </message>
    <message>
        <source>Show in Folder</source>
        <translation>Afficher dans le dossier</translation>
    </message>
    <message>
        <source>Copy Address</source>
        <translation>Copier l&apos;adresse</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Show Details…</source>
        <translation>Afficher les détails…</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is no longer where it was saved: it was moved or deleted, so it cannot be converted.</source>
        <translation>Le fichier « %1 » n&apos;est plus là où il a été enregistré : il a été déplacé ou supprimé, il ne peut donc pas être converti.</translation>
    </message>
    <message>
        <source>Lookup:</source>
        <translation>Recherche :</translation>
    </message>
    <message>
        <source>Download:</source>
        <translation>Téléchargement :</translation>
    </message>
    <message>
        <source>Download Part…</source>
        <translation>Télécharger une partie…</translation>
    </message>
    <message>
        <source>Download Anyway</source>
        <translation>Télécharger quand même</translation>
    </message>
</context>
<context>
    <name>vantelo::TDownloadProgress</name>
    <message>
        <source>Merging…</source>
        <translation>Fusion…</translation>
    </message>
    <message>
        <source>Embedding subtitles…</source>
        <translation>Intégration des sous-titres…</translation>
    </message>
    <message>
        <source>Adding metadata…</source>
        <translation>Ajout des métadonnées…</translation>
    </message>
    <message>
        <source>Embedding thumbnail…</source>
        <translation>Intégration de la miniature…</translation>
    </message>
    <message>
        <source>Extracting audio…</source>
        <translation>Extraction de l’audio…</translation>
    </message>
    <message>
        <source>Finishing…</source>
        <translation>Finalisation…</translation>
    </message>
</context>
<context>
    <name>vantelo::TLinkListModel</name>
    <message>
        <source>Waiting</source>
        <translation>En attente</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Téléchargement</translation>
    </message>
    <message>
        <source>Converting</source>
        <translation>Conversion</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Échec</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>En pause</translation>
    </message>
    <message>
        <source>Looking up…</source>
        <translation>Recherche…</translation>
    </message>
    <message>
        <source>Downloaded on %1</source>
        <translation>Téléchargé le %1</translation>
    </message>
</context>
<context>
    <name>vantelo::TLinkListView</name>
    <message>
        <source>Copy a video page&apos;s address, then press Paste URL</source>
        <translation>Copiez l&apos;adresse d&apos;une page vidéo, puis appuyez sur Coller</translation>
    </message>
</context>
<context>
    <name>vantelo::ToolOptions</name>
    <message>
        <source>The cookies file %1 is not used: it is not a file but a folder, a pipe or a device.</source>
        <translation>Le fichier de cookies %1 n&apos;est pas utilisé : ce n&apos;est pas un fichier mais un dossier, un tube ou un périphérique.</translation>
    </message>
    <message>
        <source>The cookies file %1 is not used: at %2 it is larger than any cookies file (%3 at most).</source>
        <translation>Le fichier de cookies %1 n&apos;est pas utilisé : avec %2, il dépasse la taille de tout fichier de cookies (%3 au plus).</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a language code: write codes such as &quot;en,de&quot;, or &quot;all&quot;.</source>
        <translation>« %1 » n&apos;est pas un code de langue : écrivez des codes comme « en,de », ou « all ».</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a language code: write one code such as &quot;de&quot;.</source>
        <translation>« %1 » n&apos;est pas un code de langue : écrivez un code comme « de ».</translation>
    </message>
    <message>
        <source>SponsorBlock has no category &quot;%1&quot; to %2: use %3.</source>
        <translation>SponsorBlock n&apos;a pas de catégorie « %1 » à %2 : utilisez %3.</translation>
    </message>
    <message>
        <source>mark</source>
        <translation>marquer</translation>
    </message>
    <message>
        <source>remove</source>
        <translation>couper</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not the address of a SponsorBlock service (http:// or https://).</source>
        <translation>« %1 » n&apos;est pas l&apos;adresse d&apos;un service SponsorBlock (http:// ou https://).</translation>
    </message>
    <message>
        <source>The name template may not name a folder (&quot;/&quot;): every file stays directly in the output folder.</source>
        <translation>Le modèle de nom ne peut pas nommer de dossier (« / ») : chaque fichier reste directement dans le dossier de destination.</translation>
    </message>
    <message>
        <source>The name template names no file.</source>
        <translation>Le modèle de nom ne nomme aucun fichier.</translation>
    </message>
    <message>
        <source>The name template holds a control character.</source>
        <translation>Le modèle de nom contient un caractère de contrôle.</translation>
    </message>
    <message>
        <source>The name template is not valid at &quot;%1&quot;: a field is written %(title)s, and a percent sign %%.</source>
        <translation>Le modèle de nom n&apos;est pas valide à « %1 » : un champ s&apos;écrit %(title)s, et un signe pour cent %%.</translation>
    </message>
    <message>
        <source>The name template needs the file&apos;s extension, %(ext)s.</source>
        <translation>Le modèle de nom a besoin de l&apos;extension du fichier, %(ext)s.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a speed limit: write bytes a second, such as &quot;500K&quot; or &quot;2M&quot;.</source>
        <translation>« %1 » n&apos;est pas une limite de débit : écrivez des octets par seconde, comme « 500K » ou « 2M ».</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a proxy: write it as http://host:port, https://host:port or socks5://host:port.</source>
        <translation>« %1 » n&apos;est pas un proxy : écrivez-le http://hôte:port, https://hôte:port ou socks5://hôte:port.</translation>
    </message>
    <message>
        <source>A proxy with a user name or password is not kept: the settings file and the downloader&apos;s command line can be read by others.</source>
        <translation>Un proxy avec nom d&apos;utilisateur ou mot de passe n&apos;est pas conservé : le fichier de réglages et la ligne de commande du téléchargeur peuvent être lus par d&apos;autres.</translation>
    </message>
</context>
<context>
    <name>vantelo::ToolUpdater</name>
    <message>
        <source>The update was cancelled.</source>
        <translation>La mise à jour a été annulée.</translation>
    </message>
    <message>
        <source>An update is running.</source>
        <translation>Une mise à jour est en cours.</translation>
    </message>
    <message>
        <source>No previous downloader is kept.</source>
        <translation>Aucun outil de téléchargement précédent n&apos;est conservé.</translation>
    </message>
    <message>
        <source>The tool folder %1 cannot take the download: %2</source>
        <translation>Le dossier d&apos;outils %1 ne peut pas recevoir le téléchargement : %2</translation>
    </message>
    <message>
        <source>The checksum list could not be read: %1</source>
        <translation>La liste des sommes de contrôle n&apos;a pas pu être lue : %1</translation>
    </message>
    <message>
        <source>The downloaded %1 does not match its checksum in the signed list (SHA-256 %2, listed %3).</source>
        <translation>Le fichier téléchargé %1 ne correspond pas à sa somme de contrôle dans la liste signée (SHA-256 %2, indiquée %3).</translation>
    </message>
    <message>
        <source>The new downloader does not work (%1)%2; the current one stays.</source>
        <translation>Le nouvel outil de téléchargement ne fonctionne pas (%1)%2 ; l&apos;outil actuel est conservé.</translation>
    </message>
    <message>
        <source>The signing key could not be read: %1</source>
        <translation>La clé de signature n&apos;a pas pu être lue : %1</translation>
    </message>
    <message>
        <source>The release&apos;s update rules (%1) do not match their checksum in the signed list.</source>
        <translation>Les règles de mise à jour de la version (%1) ne correspondent pas à leur somme de contrôle dans la liste signée.</translation>
    </message>
    <message>
        <source>The release&apos;s version could not be learned.</source>
        <translation>La version de la publication n&apos;a pas pu être déterminée.</translation>
    </message>
    <message>
        <source>The release&apos;s update rules do not allow version %1 on this system; the downloader stays as it is.</source>
        <translation>Les règles de mise à jour n&apos;autorisent pas la version %1 sur ce système ; l&apos;outil de téléchargement reste tel quel.</translation>
    </message>
    <message>
        <source>The release&apos;s update rules keep this system at version %1 (the release is %2); the downloader stays as it is.</source>
        <translation>Les règles de mise à jour maintiennent ce système à la version %1 (la publication est %2) ; l&apos;outil de téléchargement reste tel quel.</translation>
    </message>
    <message>
        <source>The release&apos;s downloader (%1) is older than the one in place (%2); nothing was changed. Restore Previous Downloader brings back the kept one.</source>
        <translation>L&apos;outil de téléchargement de la publication (%1) est plus ancien que celui en place (%2) ; rien n&apos;a été modifié. « Restaurer l&apos;outil de téléchargement précédent » ramène celui qui a été conservé.</translation>
    </message>
    <message>
        <source>The downloader is already at version %1.</source>
        <translation>L&apos;outil de téléchargement est déjà à la version %1.</translation>
    </message>
</context>
<context>
    <name>vantelo::TrayIcon</name>
    <message numerus="yes">
        <source>Vantelo: %n download(s), %1 % done</source>
        <extracomment>The tray icon&apos;s tooltip: the downloads waiting or running and their progress taken together.</extracomment>
        <translation>
            <numerusform>Vantelo : %n téléchargement, %1 % fait</numerusform>
            <numerusform>Vantelo : %n téléchargements, %1 % fait</numerusform>
        </translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Afficher</translation>
    </message>
    <message>
        <source>Paste URL</source>
        <translation>Coller</translation>
    </message>
    <message>
        <source>Pause All</source>
        <translation>Tout mettre en pause</translation>
    </message>
    <message>
        <source>Resume All</source>
        <translation>Tout reprendre</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
</context>
<context>
    <name>vantelo::UpdatesController</name>
    <message>
        <source>Update Downloader…</source>
        <translation>Mettre à jour l&apos;outil de téléchargement…</translation>
    </message>
    <message>
        <source>Restore Previous Downloader</source>
        <translation>Restaurer l&apos;outil de téléchargement précédent</translation>
    </message>
    <message>
        <source>Install JavaScript Runtime (Deno)…</source>
        <translation>Installer l&apos;environnement JavaScript (Deno)…</translation>
    </message>
    <message>
        <source>The downloader was updated to version %1.</source>
        <translation>L&apos;outil de téléchargement a été mis à jour vers la version %1.</translation>
    </message>
    <message>
        <source>The downloader was not updated; it stays as it was.

%1</source>
        <translation>L&apos;outil de téléchargement n&apos;a pas été mis à jour ; il reste tel quel.

%1</translation>
    </message>
    <message>
        <source>The JavaScript runtime %1 was installed.</source>
        <translation>L&apos;environnement d&apos;exécution JavaScript %1 a été installé.</translation>
    </message>
    <message>
        <source>Deno was not installed.

%1</source>
        <translation>Deno n&apos;a pas été installé.

%1</translation>
    </message>
    <message>
        <source>A newer downloader is available. Update it now?</source>
        <translation>Une nouvelle version de l&apos;outil de téléchargement est disponible. Mettre à jour maintenant ?</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Vantelo downloads the latest release of its downloader, checks its signature and checksum, and replaces the current downloader with it. The current one is kept and can be restored. Update now?</source>
        <translation>Vantelo télécharge la dernière version de son outil de téléchargement, vérifie sa signature et sa somme de contrôle, puis remplace l&apos;outil actuel par celle-ci. L&apos;outil actuel est conservé et peut être restauré. Mettre à jour maintenant ?</translation>
    </message>
    <message>
        <source>Downloading the latest downloader…</source>
        <translation>Téléchargement de la dernière version de l&apos;outil de téléchargement…</translation>
    </message>
    <message>
        <source>The previous downloader could not be restored.

%1</source>
        <translation>L&apos;outil de téléchargement précédent n&apos;a pas pu être restauré.

%1</translation>
    </message>
    <message>
        <source>The previous downloader is back.</source>
        <translation>L&apos;outil de téléchargement précédent est rétabli.</translation>
    </message>
    <message>
        <source>Vantelo downloads Deno, a JavaScript runtime the downloader needs on some sites, checks it against its published checksum and installs it in its tool folder. Install now?</source>
        <translation>Vantelo télécharge Deno, un environnement d&apos;exécution JavaScript dont l&apos;outil de téléchargement a besoin sur certains sites, le vérifie avec sa somme de contrôle publiée et l&apos;installe dans son dossier d&apos;outils. Installer maintenant ?</translation>
    </message>
    <message>
        <source>Downloading Deno…</source>
        <translation>Téléchargement de Deno…</translation>
    </message>
</context>
</TS>

#include "frontend/messages.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/options.h"
#include "formats/wav_file.h"
#include "formats/zip_archive.h"
#include "machine/firmware_files.h"
#include "machine/machine.h"

namespace korvex {

namespace {

// The message table, French then English. Runs of spaces in the menu entries align the
// shortcut names; leading spaces are part of the captions.
// clang-format off
constexpr std::array<MessageEntry, messageCount> messageTable = {{
    /*   0 */ {" KORVEX %s - Emulateur VG5000µ Philips/Radiola/Schneider",
               " KORVEX %s - Philips/Radiola/Schneider VG5000µ emulator"},
    /*   1 */ {" A propos de KORVEX",
               " About KORVEX"},
    /*   2 */ {"KORVEX - Version %s",
               "KORVEX - Version %s"},
    /*   3 */ {"Emulateur pour Linux, Windows et macOS du VG5000µ Philips/Radiola/Schneider.",
               "Emulator of the Philips/Radiola/Schneider VG5000µ for Linux, Windows and macOS."},
    /*   4 */ {"Page web : aucune pour l'instant",
               "Web page: none yet"},
    /*   5 */ {"Licence",
               "License"},
    /*   6 */ {"KORVEX est un logiciel libre, distribué sous la licence MIT ci-dessous (texte original en anglais). "
         "Il ne contient aucune image des ROM du VG5000 : sans les fichiers de micrologiciel, il utilise son propre "
         "moniteur libre.",
               "KORVEX is free software, distributed under the MIT License below. It contains no VG5000 ROM image: "
         "without the firmware files, it runs its own free monitor."},
    /*   7 */ {"?", "?"},
    /*   8 */ {" KORVEX - Aide",
               " KORVEX - Help"},
    /*   9 */ {" Clavier du VG5000",
               " VG5000 keyboard"},
    /*  10 */ {" KORVEX - Anomalie",
               " KORVEX - Warning"},
    /*  11 */ {" KORVEX - Erreur fatale",
               " KORVEX - Fatal error"},
    /*  12 */ {" KORVEX - Confirmation",
               " KORVEX - Confirmation"},
    /*  13 */ {"Code operation invalide",
               "Illegal operation code"},
    /*  14 */ {"Changement de paramètres",
               "Settings change"},
    /*  15 */ {"Redémarrage nécessaire - Voulez-vous continuer ?",
               "Restart needed. Do you want to continue?"},
    /*  16 */ {"Si l'anomalie persiste, réinitialisez\nl'ordinateur émulé ou modifiez les\noptions avant de cliquer sur OK",
               "If the warning keeps coming back,\nreset the emulated computer or change\nthe settings before clicking OK"},
    /*  17 */ {"Erreur d'enregistrement de la fenêtre",
               "Window registration failed"},
    /*  18 */ {"Erreur de création de la fenêtre",
               "Window creation failed"},
    /*  19 */ {"Erreur CreateDIBSection",
               "CreateDIBSection failed"},
    /*  20 */ {"Erreur d'ouverture du fichier K7",
               "Error opening the K7 file"},
    /*  21 */ {"Pas de cassette",
               "Tape unit is empty"},
    /*  22 */ {"Fin de cassette. Rembobinage nécessaire.",
               "End of tape. Please rewind."},
    /*  23 */ {"Lecteur de cassette non sélectionné",
               "Tape device not selected"},
    /*  24 */ {"Fichier K7 protégé en écriture",
               "The K7 file is write-protected"},
    /*  25 */ {"Copier la sélection dans le presse-papier ?",
               "Copy the selected lines to the clipboard?"},
    /*  26 */ {"?", "?"},
    /*  27 */ {"?", "?"},
    /*  28 */ {"?", "?"},
    /*  29 */ {"?", "?"},
    /*  30 */ {" Configuration du clavier VG5000 AZERTY",
               " VG5000 AZERTY keyboard mapping"},
    /*  31 */ {"Scancode VG5000",
               "VG5000 scancode"},
    /*  32 */ {"Pour changer la configuration : Cliquez sur la touche VG5000, puis tapez la touche correspondante du PC",
               "To change the key map: click the VG5000 key, then press the matching PC key"},
    /*  33 */ {"N'utilisez pas les touches spéciales de Windows, ni les raccourcis de korvex : Echap, Pause et touches fonctions",
               "Do not use the system's special keys, nor the KORVEX shortcuts: Escape, Pause and the function keys"},
    /*  34 */ {"clavier",
               "keyboard"},
    /*  35 */ {"manette 0",
               "joystick 0"},
    /*  36 */ {"manette 1",
               "joystick 1"},
    /*  37 */ {"Valeurs par défaut",
               "Default values"},
    /*  38 */ {"Annuler",
               "Cancel"},
    /*  39 */ {"Cette touche du PC est déjà utilisée. Si vous répondez OK,\nla touche VG5000 de code %02xh (%s) ne sera plus émulée.",
               "This PC key is already in use. If you click OK, the VG5000 key\nwith scancode %02xh (%s) will no longer be emulated."},
    /*  40 */ {"non émulée",
               "not emulated"},
    /*  41 */ {"texte touche inconnu",
               "unknown key name"},
    /*  42 */ {"?", "?"},
    /*  43 */ {"?", "?"},
    /*  44 */ {"?", "?"},
    /*  45 */ {"?", "?"},
    /*  46 */ {"Charger fichier .sd...",
               "Load .sd file..."},
    /*  47 */ {"Retirer fichier .sd",
               "Unload .sd file"},
    /*  48 */ {"&Fichier",
               "&File"},
    /*  49 */ {"Charger cassette...",
               "Load tape..."},
    /*  50 */ {"Retirer cassette",
               "Unload tape"},
    /*  51 */ {"Simuler le clavier...",
               "Simulate keyboard..."},
    /*  52 */ {"Copier l' écran...          F12",
               "Save screenshot...     F12"},
    /*  53 */ {"Sauver état actuel...    F11",
               "Save snapshot...        F11"},
    /*  54 */ {"Restaurer état...           F8",
               "Restore snapshot...   F8"},
    /*  55 */ {"Pause processeur        Pause",
               "Processor pause   Pause"},
    /*  56 */ {"Initialisation prog.      Echap",
               "Program reset        Escape"},
    /*  57 */ {"Démarrage à froid",
               "Hard reset"},
    /*  58 */ {"Quitter",
               "Exit"},
    /*  59 */ {"&Options",
               "&Options"},
    /*  60 */ {"Paramètres...",
               "Settings..."},
    /*  61 */ {"Configuration du clavier...",
               "Keyboard mapping..."},
    /*  62 */ {"&Outils",
               "&Tools"},
    /*  63 */ {"Clavier graphique...",
               "Graphic keyboard..."},
    /*  64 */ {"Magnétophone...",
               "Tape unit..."},
    /*  65 */ {"Mise au point...     F9",
               "Debugger...     F9"},
    /*  66 */ {"&Aide",
               "&Help"},
    /*  67 */ {"Aide de KORVEX...",
               "KORVEX help..."},
    /*  68 */ {"A propos de KORVEX...",
               "About KORVEX..."},
    /*  69 */ {"Clavier du VG5000...",
               "VG5000 keyboard..."},
    /*  70 */ {" KORVEX - Paramètres",
               " KORVEX - Settings"},
    /*  71 */ {"Langue",
               "Language"},
    /*  72 */ {"Français",
               "French"},
    /*  73 */ {"Anglais",
               "English"},
    /*  74 */ {"Cassette",
               "Tape"},
    /*  75 */ {"Son audible en sortie",
               "Audible output"},
    /*  76 */ {"Ecriture autorisée",
               "Write enabled"},
    /*  77 */ {"Fréquence du processeur Z80",
               "Z80 microprocessor frequency"},
    /*  78 */ {"Volume du son",
               "Sound volume"},
    /*  79 */ {"Facteur de zoom",
               "Zoom factor"},
    /*  80 */ {"Largeur",
               "Width"},
    /*  81 */ {"% de 336 pixels",
               "% of 336 pixels"},
    /*  82 */ {"Hauteur",
               "Height"},
    /*  83 */ {"% de 270 pixels",
               "% of 270 pixels"},
    /*  84 */ {"Annuler",
               "Cancel"},
    /*  85 */ {"Rétablir les valeurs par défaut",
               "Restore the default values"},
    /*  86 */ {"Appliquer",
               "Apply"},
    /*  87 */ {"OK",
               "OK"},
    /*  88 */ {"Vitesse réelle",
               "Actual speed"},
    /*  89 */ {"Périphériques",
               "Devices"},
    /*  90 */ {" KORVEX - Mise au point",
               " KORVEX - Debugger"},
    /*  91 */ {"Registres du micro-processeur Z80",
               "Z80 microprocessor registers"},
    /*  92 */ {"Confirmer modif.",
               "Confirm change"},
    /*  93 */ {"Abandon modif.",
               "Cancel change"},
    /*  94 */ {"Ports d'entrées/sorties",
               "I/O ports"},
    /*  95 */ {"Désassemblage à l'adresse de PC",
               "Disassembly at PC address"},
    /*  96 */ {"Exécution",
               "Execution"},
    /*  97 */ {"Point d'arrêt",
               "Breakpoint"},
    /*  98 */ {"Exécuter",
               "Run"},
    /*  99 */ {"Arrêter",
               "Stop"},
    /* 100 */ {"Désactivé",
               "Disabled"},
    /* 101 */ {"Jusqu'au point d'arrêt",
               "Run to the breakpoint"},
    /* 102 */ {"Pas à pas",
               "Next step"},
    /* 103 */ {"Saut subroutine",
               "Subroutine jump"},
    /* 104 */ {"Désassemblage - Dump - Patch",
               "Disassembly - Dump - Patch"},
    /* 105 */ {"Adresse",
               "Address"},
    /* 106 */ {"Valeur",
               "Value"},
    /* 107 */ {"Rafraîchir",
               "Refresh"},
    /* 108 */ {"Modifier",
               "Modify"},
    /* 109 */ {"Charger un fichier",
               "Load binary file"},
    /* 110 */ {"Octet",
               "Byte"},
    /* 111 */ {"Charger 4Koctets",
               "Load 4 KB"},
    /* 112 */ {"Dans les listes déroulantes : double-clic pour copier la sélection dans le presse-papier",
               "In the lists: double-click to copy the selection to the clipboard"},
    /* 113 */ {"?", "?"},
    /* 114 */ {"?", "?"},
    /* 115 */ {"?", "?"},
    /* 116 */ {"?", "?"},
    /* 117 */ {"?", "?"},
    /* 118 */ {"?", "?"},
    /* 119 */ {"?", "?"},
    /* 120 */ {" KORVEX - Simulation du clavier",
               " KORVEX - Keyboard simulation"},
    /* 121 */ {"Fichier texte à envoyer",
               "Text file to send"},
    /* 122 */ {"Parcourir...",
               "Browse..."},
    /* 123 */ {"Deux méthodes de simulation du clavier sont possibles :\n- Copier un texte dans le presse-papier et cliquer sur \"Simuler avec le presse-papier\".\n- Sélectionner un fichier texte dans le cadre ci-dessus et cliquer sur \"Simuler avec le fichier texte\".",
               "The keyboard can be simulated in two ways:\n- Copy a text to the clipboard and click \"Simulate with the clipboard\".\n- Choose a text file in the box above and click \"Simulate with the text file\"."},
    /* 124 */ {"Rafraîchissement de l'écran après chaque caractère",
               "Refresh display after every keystroke"},
    /* 125 */ {"Après chaque ligne (plus rapide)",
               "After every new line (faster)"},
    /* 126 */ {"?", "?"},
    /* 127 */ {"Abandonner",
               "Quit"},
    /* 128 */ {"Simuler avec le presse-papier",
               "Simulate with the clipboard"},
    /* 129 */ {"Simuler avec le fichier texte",
               "Simulate with the text file"},
    /* 130 */ {" KORVEX - Clavier du VG5000                   (relâcher le bouton de la souris en dehors de la touche pour qu'elle reste enfoncée)",
               " KORVEX - VG5000 keyboard                     (release the mouse button outside the key to keep it down)"},
    /* 131 */ {"?", "?"},
    /* 132 */ {"Nouvelle copie d'écran effectuée",
               "New screenshot saved"},
    /* 133 */ {"Le nombre maximum de copies d'écrans est 99",
               "The maximum number of screenshots is 99"},
    /* 134 */ {"Erreur de copie d'écran",
               "Screenshot error"},
    /* 135 */ {"Nouvelle sauvegarde effectuée",
               "New snapshot saved"},
    /* 136 */ {"Le nombre maximum de sauvegardes est 99",
               "The maximum number of snapshots is 99"},
    /* 137 */ {"Erreur de sauvegarde",
               "Snapshot error"},
    /* 138 */ {"Sauvegarde restaurée",
               "Snapshot restored"},
    /* 139 */ {"?", "?"},
    /* 140 */ {" KORVEX - Magnétophone",
               " KORVEX - Tape unit"},
    /* 141 */ {"Lecture seule",
               "Read-only"},
    /* 142 */ {"Charger .k7",
               "Load .k7"},
    /* 143 */ {"Retirer .k7",
               "Unload .k7"},
    /* 144 */ {"?", "?"},
    /* 145 */ {"Erreur d'accès au presse-papier",
               "Clipboard access error"},
    /* 146 */ {"?", "?"},
    /* 147 */ {"?", "?"},
    /* 148 */ {"?", "?"},
    /* 149 */ {"?", "?"},
    /* 150 */ {"n'est pas un fichier ordinaire (dossier, périphérique ou FIFO)",
               "is not a regular file (a folder, a device or a FIFO)"},
    /* 151 */ {"est en lecture seule",
               "is read-only"},
    /* 152 */ {"a plusieurs liens physiques : le remplacer les séparerait",
               "has several hard links: replacing it would separate them"},
    /* 153 */ {"ne peut pas être écrit",
               "cannot be written"},
    /* 154 */ {"ne peut pas être lu",
               "cannot be read"},
    /* 155 */ {"est introuvable",
               "was not found"},
    /* 156 */ {"est trop grand",
               "is too large"},
    /* 157 */ {"vient d'un instantané : il n'est écrit que dans un fichier monté en écriture ou choisi pendant cette session",
               "came with a snapshot, so it is written only to a file mounted writable or chosen in this run"},
    /* 158 */ {"Image non réécrite : elle reste chargée avec ses modifications",
               "Image not written back: it stays loaded with its changes"},
    /* 159 */ {"Defaut d'allocation mémoire pour la carte SD",
               "Not enough memory for the SD card"},
    /* 160 */ {"Impossible de charger l'image de carte SD",
               "Cannot load the SD card image"},
    /* 161 */ {"La cassette de l'instantané n'a pas de nom de fichier : ses %s octets ne sont pas restaurés",
               "The snapshot's tape has no file name: its %s bytes were not restored"},
    /* 162 */ {"La cassette restaurée porte des modifications qui ne sont sur aucun disque. Elle ne sera pas écrite sans votre accord dans le fichier que nomme l'instantané : à sa sortie du lecteur, vous pourrez l'enregistrer sous le nom de votre choix.",
               "The restored tape holds changes that are on no disk. It will not be written without your consent to the file the snapshot names: when it leaves the deck you can save it under a name of your choice."},
    /* 163 */ {"Le chemin de la cassette dépasse les 259 caractères qu'un instantané peut garder",
               "The tape's path is longer than the 259 characters a snapshot can hold"},
    /* 164 */ {" KORVEX - Fichier non enregistré",
               " KORVEX - File not saved"},
    /* 165 */ {"Les modifications de cette session n'ont pas pu être écrites dans :",
               "The changes of this run could not be written to:"},
    /* 166 */ {"Réessayer",
               "Retry"},
    /* 167 */ {"Enregistrer sous...",
               "Save as..."},
    /* 168 */ {"Abandonner les modifications",
               "Discard the changes"},
    /* 169 */ {"Écrire dans ce fichier",
               "Write to this file"},
    /* 170 */ {"Frappe par caractère",
               "Type by character"},
    /* 171 */ {"Agrandissement entier en plein écran",
               "Whole-number scaling in full screen"},
    /* 172 */ {"Pause",
               "Pause"},
    /* 173 */ {"Images de micrologiciel absentes (le micrologiciel de KORVEX les remplace) :",
               "Firmware images not found (the KORVEX firmware runs in their place):"},
    /* 174 */ {"%1 (%2) : à placer dans %3",
               "%1 (%2): put it in %3"},
    /* 175 */ {"VY5040 (carte SD)",
               "VY5040 (SD Card)"},
    /* 176 */ {"?", "?"},
    /* 177 */ {"Aucun périphérique de son n'a pu être ouvert (%s).\nL'émulation tourne à sa fréquence, sans son.",
               "No sound device could be opened (%s).\nThe emulation runs at its frequency without sound."},
    /* 178 */ {"%s : ni cassette (.k7, .wav), ni sauvegarde (.vud), ni image SD (.sd), ni fichier texte (.txt).",
               "%s: not a tape (.k7, .wav), snapshot (.vud), SD image (.sd) or text file (.txt)."},
    /* 179 */ {"?", "?"},
    /* 180 */ {"?", "?"},
    /* 181 */ {"Moniteur KORVEX",
               "KORVEX monitor"},
    /* 182 */ {" KORVEX - Clavier",
               " KORVEX - Keyboard"},
    /* 183 */ {"Le clavier du PC frappe par caractère : chaque touche donne au VG5000 le caractère inscrit dessus, quelle que soit la disposition du clavier. Les touches sans caractère gardent leur place : Entrée = RET, Retour arrière = DELTA, Tab = RUN, Origine = LIST, Fin = PRT, Inser = INS, Suppr = EFF, Verr. Maj = MINUSCULE, les flèches, Ctrl et les manettes du pavé numérique.\n\nOptions > Frappe par caractère passe à la frappe par position : chaque touche du PC est alors la touche du VG5000 placée au même endroit sur un clavier AZERTY français.",
               "The PC keyboard types by character: each key gives the VG5000 the character printed on it, whatever the keyboard layout. Keys without a character keep their place: Enter = RET, Backspace = DELTA, Tab = RUN, Home = LIST, End = PRT, Insert = INS, Delete = EFF, Caps Lock = MINUSCULE, the arrows, Ctrl and the keypad joysticks.\n\nOptions > Type by character switches to typing by position: each PC key is then the VG5000 key at the same place on a French AZERTY keyboard."},
    /* 184 */ {"Le clavier du PC frappe par position : chaque touche du PC est la touche du VG5000 placée au même endroit sur un clavier AZERTY français.\n\nOptions > Frappe par caractère fait donner à chaque touche le caractère inscrit dessus, quelle que soit la disposition du clavier ; les touches sans caractère (Entrée, Retour arrière, flèches, Ctrl...) gardent leur place.",
               "The PC keyboard types by position: each PC key is the VG5000 key at the same place on a French AZERTY keyboard.\n\nOptions > Type by character makes each key give the character printed on it, whatever the keyboard layout; keys without a character (Enter, Backspace, the arrows, Ctrl...) keep their place."},
    /* 185 */ {"Fichiers K7",
               "K7 Files"},
    /* 186 */ {"Fichiers WAV",
               "WAV Files"},
    /* 187 */ {"Tous les fichiers",
               "All Files"},
    /* 188 */ {"Fichiers SD",
               "SD Files"},
    /* 189 */ {"Images bitmap",
               "Bitmap Files"},
    /* 190 */ {"Images PNG",
               "PNG Files"},
    /* 191 */ {"Sauvegardes KORVEX",
               "KORVEX snapshots"},
    /* 192 */ {"Fichiers texte",
               "Text files"},
    /* 193 */ {"Fichiers binaires",
               "Binary files"},
    /* 194 */ {"?", "?"},
    /* 195 */ {"?", "?"},
    /* 196 */ {"?", "?"},
    /* 197 */ {"?", "?"},
    /* 198 */ {"?", "?"},
    /* 199 */ {"?", "?"},
    /* 200 */ {"Arrêter la frappe",
               "Stop typing"},
    /* 201 */ {"?", "?"},
    /* 202 */ {"?", "?"},
    /* 203 */ {"?", "?"},
    /* 204 */ {"?", "?"},
    /* 205 */ {"?", "?"},
    /* 206 */ {"?", "?"},
    /* 207 */ {"?", "?"},
    /* 208 */ {"Le fichier de configuration du clavier n'a pas pu être écrit ni effacé. La configuration actuelle reste en vigueur jusqu'au prochain démarrage à froid.",
               "The key map file could not be written or removed. The current key map stays in force until the next hard reset."},
    /* 209 */ {"?", "?"},
    /* 210 */ {"?", "?"},
    /* 211 */ {"?", "?"},
    /* 212 */ {"?", "?"},
    /* 213 */ {"?", "?"},
    /* 214 */ {"?", "?"},
    /* 215 */ {"Cycles",
               "Cycles"},
    /* 216 */ {"Cycle IRQ",
               "IRQ cycle"},
    /* 217 */ {"Cycle ligne",
               "Line cycle"},
    /* 218 */ {"Numéro de ligne",
               "Line number"},
    /* 219 */ {"?", "?"},
    /* 220 */ {"?", "?"},
    /* 221 */ {"?", "?"},
    /* 222 */ {"?", "?"},
    /* 223 */ {"?", "?"},
    /* 224 */ {"?", "?"},
    /* 225 */ {"?", "?"},
    /* 226 */ {"?", "?"},
    /* 227 */ {"?", "?"},
    /* 228 */ {"?", "?"},
    /* 229 */ {"?", "?"},
    /* 230 */ {"Avance rapide              F2",
               "Fast forward            F2"},
    /* 231 */ {"Enregistrement .wav illisible",
               "The .wav recording cannot be read"},
    /* 232 */ {"?", "?"},
    /* 233 */ {"?", "?"},
    /* 234 */ {"?", "?"},
    /* 235 */ {"?", "?"},
    /* 236 */ {"?", "?"},
    /* 237 */ {"?", "?"},
    /* 238 */ {"?", "?"},
    /* 239 */ {"?", "?"},
    /* 240 */ {"Micrologiciel utilisé :",
               "Firmware in use:"},
    /* 241 */ {"dump connu",
               "known dump"},
    /* 242 */ {"dump connu comme défectueux",
               "known bad dump"},
    /* 243 */ {"image inconnue",
               "unknown image"},
    /* 244 */ {"micrologiciel libre de KORVEX",
               "KORVEX's own free firmware"},
    /* 245 */ {"ROM disque VY5040",
               "VY5040 disk ROM"},
    /* 246 */ {"Générateur de caractères EF9345",
               "EF9345 character generator"},
    /* 247 */ {"Minutage du VG5000 réel",
               "Timing of the real VG5000"},
    /* 248 */ {"Image de micrologiciel ignorée",
               "Firmware image ignored"},
    /* 249 */ {"n'a pas la bonne taille (octets du fichier/octets attendus)",
               "is not of the right size (bytes in the file/bytes expected)"},
    /* 250 */ {"n'est pas un instantané valide de KORVEX (fichier endommagé ou d'un autre format)",
               "is not a valid KORVEX snapshot (a damaged file or another format)"},
    /* 251 */ {"La cassette ne peut plus grandir : l'enregistrement s'arrête ici.",
               "The tape image cannot grow any further; the recording stops here."},
    /* 252 */ {"La cassette ne peut plus grandir : l'octet n'a pas été enregistré.",
               "The tape image cannot grow any further; the byte was not recorded."},
    // The system's reasons a file cannot be read or written, as strerror gives them in English.
    /* 253 */ {"Aucun fichier ou dossier de ce nom",
               "No such file or directory"},
    /* 254 */ {"Permission refusée",
               "Permission denied"},
    /* 255 */ {"Opération non permise",
               "Operation not permitted"},
    /* 256 */ {"Système de fichiers en lecture seule",
               "Read-only file system"},
    /* 257 */ {"Plus de place sur le disque",
               "No space left on device"},
    /* 258 */ {"Quota de disque dépassé",
               "Disk quota exceeded"},
    /* 259 */ {"Fichier trop grand",
               "File too large"},
    /* 260 */ {"C'est un dossier",
               "Is a directory"},
    /* 261 */ {"Ce n'est pas un dossier",
               "Not a directory"},
    /* 262 */ {"Nom de fichier trop long",
               "File name too long"},
    /* 263 */ {"Trop de niveaux de liens symboliques",
               "Too many levels of symbolic links"},
    /* 264 */ {"Erreur d'entrée/sortie",
               "Input/output error"},
    /* 265 */ {"Mémoire insuffisante",
               "Cannot allocate memory"},
    /* 266 */ {"Périphérique ou ressource occupé",
               "Device or resource busy"},
    /* 267 */ {"Trop de fichiers ouverts",
               "Too many open files"},
    // Why a .wav recording was refused (wavReason of formats/wav_file.h).
    /* 268 */ {"n'est pas un fichier WAVE (pas d'en-tête RIFF WAVE)",
               "is not a WAVE file (no RIFF WAVE header)"},
    /* 269 */ {"est tronqué (octets de son présents/octets annoncés)",
               "is truncated (bytes of sound there/bytes announced)"},
    /* 270 */ {"ne contient aucune donnée sonore",
               "holds no sound data"},
    /* 271 */ {"a un format d'échantillon non pris en charge (il faut du PCM 8 ou 16 bits)",
               "has an unsupported sample format (8- or 16-bit PCM is needed)"},
    /* 272 */ {"n'est ni mono ni stéréo (nombre de voies)",
               "is neither mono nor stereo (number of channels)"},
    /* 273 */ {"a une fréquence d'échantillonnage non prise en charge (de 4000 à 192000 Hz)",
               "has an unsupported sample rate (4000 to 192000 Hz are read)"},
    /* 274 */ {"est un enregistrement trop long",
               "is too long a recording"},
    /* 275 */ {"n'est pas un fichier WAVE lisible",
               "is not a readable WAVE file"},
    /* 276 */ {"n'a pas pu être lu en entier (échantillons lus/échantillons annoncés)",
               "could not be read whole (samples read/samples announced)"},
    /* 277 */ {"ne peut pas être supprimé",
               "cannot be removed"},
    // Why a zip archive was refused (zipReason of formats/zip_archive.h).
    /* 278 */ {"n'est pas une archive zip",
               "is not a zip archive"},
    /* 279 */ {"est endommagé (somme de contrôle ou structure de l'archive zip fausse)",
               "is damaged (a wrong checksum or zip archive structure)"},
    /* 280 */ {"utilise une compression, un chiffrement ou un découpage que le programme ne lit pas",
               "uses a compression, an encryption or a splitting that the program does not read"},
    /* 281 */ {"contient trop de fichiers pour une archive de micrologiciel",
               "holds too many files for a firmware archive"},
    // 282–299: files kept safe (unused entries are "?").
    /* 282 */ {"contient autre chose qu'une cassette et n'est pas vide : la cassette n'est pas écrite par-dessus",
               "holds something other than a tape and is not empty: the tape is not written over it"},
    /* 283 */ {"contient autre chose qu'une image de carte SD et n'est pas vide : l'image n'est pas écrite par-dessus",
               "holds something other than an SD card image and is not empty: the image is not written over it"},
    /* 284 */ {"contient deux fichiers du même nom",
               "holds two files of the same name"},
    /* 285 */ {"est un enregistrement WAVE et non une cassette .k7 : il se charge sous un nom en .wav",
               "is a WAVE recording, not a .k7 tape: it is mounted under a name ending in .wav"},
    /* 286 */ {"?", "?"},
    /* 287 */ {"?", "?"},
    /* 288 */ {"?", "?"},
    /* 289 */ {"?", "?"},
    /* 290 */ {"?", "?"},
    /* 291 */ {"?", "?"},
    /* 292 */ {"?", "?"},
    /* 293 */ {"?", "?"},
    /* 294 */ {"?", "?"},
    /* 295 */ {"?", "?"},
    /* 296 */ {"?", "?"},
    /* 297 */ {"?", "?"},
    /* 298 */ {"?", "?"},
    /* 299 */ {"?", "?"},
    // 300–319: typing, cassettes, start-up warnings (unused entries are "?").
    /* 300 */ {"?", "?"},
    /* 301 */ {"?", "?"},
    /* 302 */ {"?", "?"},
    /* 303 */ {"?", "?"},
    /* 304 */ {"?", "?"},
    /* 305 */ {"?", "?"},
    /* 306 */ {"?", "?"},
    /* 307 */ {"?", "?"},
    /* 308 */ {"?", "?"},
    /* 309 */ {"?", "?"},
    /* 310 */ {"Minutage des tables d'instructions",
               "Timing of the instruction tables"},
    /* 311 */ {"?", "?"},
    /* 312 */ {"?", "?"},
    /* 313 */ {"?", "?"},
    /* 314 */ {"?", "?"},
    /* 315 */ {"?", "?"},
    /* 316 */ {"?", "?"},
    /* 317 */ {"?", "?"},
    /* 318 */ {"?", "?"},
    /* 319 */ {"?", "?"},
    // 320–339: the desktop as installed (unused entries are "?").
    /* 320 */ {"Toutes les cassettes",
               "All tapes"},
    /* 321 */ {"Nouvelle cassette...",
               "New tape..."},
    /* 322 */ {"Fichiers récents",
               "Recent files"},
    /* 323 */ {"Effacer la liste",
               "Clear the list"},
    /* 324 */ {"&Affichage",
               "&View"},
    /* 325 */ {"Plein écran         Alt+Entrée",
               "Full screen         Alt+Enter"},
    /* 326 */ {" KORVEX - Bienvenue",
               " KORVEX - Welcome"},
    /* 327 */ {"Aucune ROM BASIC n'a été trouvée : le moniteur libre de KORVEX tourne à sa place (tapez help puis Entrée). Pour le BASIC, placez l'image de la ROM comme indiqué ci-dessous.",
               "No BASIC ROM was found: KORVEX's own free monitor runs instead (type help, then Enter). For BASIC, put the ROM image where shown below."},
    /* 328 */ {"Pas de son (%s) : l'émulation tourne sans son",
               "No sound (%s): the emulation runs without sound"},
    /* 329 */ {"Écriture",
               "Write"},
    /* 330 */ {"Agrandissement entier",
               "Whole-number scaling"},
    /* 331 */ {"?", "?"},
    /* 332 */ {"?", "?"},
    /* 333 */ {"?", "?"},
    /* 334 */ {"?", "?"},
    /* 335 */ {"?", "?"},
    /* 336 */ {"?", "?"},
    /* 337 */ {"?", "?"},
    /* 338 */ {"?", "?"},
    /* 339 */ {"?", "?"},
    // 340–359: the libretro core (unused entries are "?").
    /* 340 */ {"?", "?"},
    /* 341 */ {"?", "?"},
    /* 342 */ {"?", "?"},
    /* 343 */ {"?", "?"},
    /* 344 */ {"?", "?"},
    /* 345 */ {"?", "?"},
    /* 346 */ {"?", "?"},
    /* 347 */ {"?", "?"},
    /* 348 */ {"?", "?"},
    /* 349 */ {"?", "?"},
    /* 350 */ {"?", "?"},
    /* 351 */ {"?", "?"},
    /* 352 */ {"?", "?"},
    /* 353 */ {"?", "?"},
    /* 354 */ {"?", "?"},
    /* 355 */ {"?", "?"},
    /* 356 */ {"?", "?"},
    /* 357 */ {"?", "?"},
    /* 358 */ {"?", "?"},
    /* 359 */ {"?", "?"},
    // 360–379: the web page (unused entries are "?").
    /* 360 */ {"?", "?"},
    /* 361 */ {"?", "?"},
    /* 362 */ {"?", "?"},
    /* 363 */ {"?", "?"},
    /* 364 */ {"?", "?"},
    /* 365 */ {"?", "?"},
    /* 366 */ {"?", "?"},
    /* 367 */ {"?", "?"},
    /* 368 */ {"?", "?"},
    /* 369 */ {"?", "?"},
    /* 370 */ {"?", "?"},
    /* 371 */ {"?", "?"},
    /* 372 */ {"?", "?"},
    /* 373 */ {"?", "?"},
    /* 374 */ {"?", "?"},
    /* 375 */ {"?", "?"},
    /* 376 */ {"?", "?"},
    /* 377 */ {"?", "?"},
    /* 378 */ {"?", "?"},
    /* 379 */ {"?", "?"},
    // 380–399: the layers (unused entries are "?").
    /* 380 */ {"?", "?"},
    /* 381 */ {"?", "?"},
    /* 382 */ {"?", "?"},
    /* 383 */ {"?", "?"},
    /* 384 */ {"?", "?"},
    /* 385 */ {"?", "?"},
    /* 386 */ {"?", "?"},
    /* 387 */ {"?", "?"},
    /* 388 */ {"?", "?"},
    /* 389 */ {"?", "?"},
    /* 390 */ {"?", "?"},
    /* 391 */ {"?", "?"},
    /* 392 */ {"?", "?"},
    /* 393 */ {"?", "?"},
    /* 394 */ {"?", "?"},
    /* 395 */ {"?", "?"},
    /* 396 */ {"?", "?"},
    /* 397 */ {"?", "?"},
    /* 398 */ {"?", "?"},
    /* 399 */ {"?", "?"},
}};
// clang-format on

// The firmware search names its warnings by number; they must be these entries.
static_assert(message::firmwareIgnored == firmwareIgnoredMessage && message::wrongSize == wrongSizeReason);
// Entry 273 names the rates the .wav reader takes.
static_assert(wavReason::readShort < messageCount && minSignalRate == 4000 && maxSignalRate == 192000);
static_assert(fileReason::cannotRemove < messageCount && zipReason::tooManyFiles < messageCount);
static_assert(fileReason::recordingNotK7 < messageCount && zipReason::duplicateNames < messageCount);

std::string replaceAll(std::string_view text, std::string_view what, std::string_view with) {
    std::string out;
    out.reserve(text.size() + with.size());
    size_t from = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, from)) {
        out.append(text.substr(from, at - from));
        out.append(with);
        from = at + what.size();
    }
    out.append(text.substr(from));
    return out;
}

} // namespace

const MessageEntry& messageEntry(int n) {
    static constexpr MessageEntry unknown{"?", "?"};
    if (n < 0 || n >= messageCount) return unknown;
    return messageTable[static_cast<size_t>(n)];
}

std::string_view messageText(int n, Language language) {
    const MessageEntry& entry = messageEntry(n);
    return language == Language::french ? entry.french : entry.english;
}

std::string_view messageText(int n, const Options& options) {
    return messageText(n, options.language);
}

std::string formatMessage(int n, Language language, std::string_view value) {
    return replaceAll(messageText(n, language), "%s", value);
}

std::string windowTitle(Language language, std::string_view version) {
    return formatMessage(message::windowTitle, language, version);
}

std::string keyInUseText(Language language, int code, std::string_view keyName) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x", code & 0xFF);
    return replaceAll(replaceAll(messageText(message::keyInUse, language), "%02x", hex), "%s", keyName);
}

namespace {

// The system's reason in the current language (the system's own words follow its locale, not the
// language chosen here); the rare others as the system gives them.
std::string systemReasonText(int systemError, Language language) {
    static constexpr std::pair<int, int> translated[] = {
        {ENOENT, 253},
        {EACCES, 254},
        {EPERM, 255},
        {EROFS, 256},
        {ENOSPC, 257},
#if defined(EDQUOT)
        {EDQUOT, 258},
#endif
        {EFBIG, 259},
        {EISDIR, 260},
        {ENOTDIR, 261},
        {ENAMETOOLONG, 262},
        {ELOOP, 263},
        {EIO, 264},
        {ENOMEM, 265},
        {EBUSY, 266},
        {EMFILE, 267},
    };
    for (const auto& [error, n] : translated)
        if (error == systemError) return std::string(messageText(n, language));
    return std::strerror(systemError);
}

} // namespace

std::string reasonText(int reason, int systemError, Language language) {
    std::string text = reason ? std::string(messageText(reason, language)) : std::string();
    if (systemError != 0) {
        if (!text.empty()) text += ": ";
        text += systemReasonText(systemError, language);
    }
    return text;
}

namespace {

// The warning's message (the detail in place of its "%s", if it has one), then the detail and
// the reason, each after `separator`.
std::string warningText(const Warning& warning, Language language, std::string_view separator) {
    const std::string_view message =
        warning.message ? messageText(warning.message, language) : std::string_view();
    const bool detailUsed = message.find("%s") != std::string_view::npos;
    std::string text = detailUsed ? replaceAll(message, "%s", warning.detail) : std::string(message);
    for (const std::string& part : {detailUsed ? std::string() : warning.detail,
                                    reasonText(warning.reason, warning.systemError, language)}) {
        if (part.empty()) continue;
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

} // namespace

MessageBoxText warningBox(const Warning& warning, Language language) {
    std::string text = warningText(warning, language, "\n");
    text += "\n\n";
    text += messageText(message::warningHint, language);
    return {std::string(messageText(message::warningCaption, language)), text};
}

std::string warningLine(const Warning& warning, Language language) {
    std::string text = warningText(warning, language, ": ");
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

MessageBoxText fatalErrorBox(int n, Language language, int errorCode) {
    std::string text(messageText(n, language));
    text += "\nError #" + std::to_string(errorCode);
    return {std::string(messageText(message::fatalCaption, language)), text};
}

MessageBoxText confirmBox(int n, Language language) {
    return {std::string(messageText(message::confirmCaption, language)),
            std::string(messageText(n, language))};
}

bool WarningQueue::post(const Warning& warning) {
    const bool known =
        open_ == warning || std::find(waiting_.begin(), waiting_.end(), warning) != waiting_.end();
    if (known || waiting_.size() >= limit) {
        ++dropped_;
        return false;
    }
    waiting_.push_back(warning);
    return true;
}

std::optional<Warning> WarningQueue::takeForBox() {
    if (open_ || waiting_.empty()) return std::nullopt;
    open_ = std::move(waiting_.front());
    waiting_.pop_front();
    return open_;
}

void WarningQueue::boxClosed() {
    open_.reset();
}

bool showWarning(WarningQueue& queue, Language language,
                 const std::function<void(const MessageBoxText&)>& showBox) {
    bool shown = false;
    while (std::optional<Warning> warning = queue.takeForBox()) {
        showBox(warningBox(*warning, language));
        queue.boxClosed();
        shown = true;
    }
    return shown;
}

bool confirmPaused(Machine& machine, Session& session, int n,
                   const std::function<bool(const MessageBoxText&)>& askBox) {
    const bool wasPaused = session.paused;
    setPause(machine, session, true);
    const bool ok = askBox(confirmBox(n, session.options.language));
    setPause(machine, session, wasPaused);
    return ok;
}

} // namespace korvex

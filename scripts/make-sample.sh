#!/usr/bin/env bash
# Regenerates sample/: an English text file (VRQTEXT) and a French one
# (VRQTEXT.FRE) of 616 records each, their language directories and a French
# list file. The texts are ASCII only, so they read the same in any DOS code
# page.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$root/sample
records=616

rm -rf "$out"
mkdir -p "$out/FRE" "$out/LANG"
# The records and the CR LF files must reach a clone byte for byte.
printf '* -text\n' >"$out/.gitattributes"

# record|attribute|English|French. Records not listed are spare prompts.
prompts=$(
  cat <<'EOF'
0|0|VRQTEXT  Vorquay prompts, English|VRQTEXT.FRE  Textes de Vorquay, francais
1|1|Welcome to Vorquay!|Bienvenue sur Vorquay !
2|1|Enter your first name: |Entrez votre prenom : 
3|1|Enter your last name: |Entrez votre nom de famille : 
4|1|Are you a new user (Y/N)? |Etes-vous un nouvel utilisateur (O/N) ? 
5|1|Name not found in the user file.|Nom introuvable dans le fichier des utilisateurs.
6|1|Enter your password: |Entrez votre mot de passe : 
7|1|Wrong password, try again.|Mot de passe incorrect, recommencez.
8|1|Too many wrong passwords, goodbye!|Trop de mots de passe incorrects, au revoir !
9|1|Your account has been locked.|Votre compte a ete bloque.
10|1|Please wait...|Veuillez patienter...
11|1|Checking your account...|Verification de votre compte...
12|1|Security violation!|Violation de securite !
13|1|This attempt has been logged.|Cette tentative a ete enregistree.
14|1|The system operator has been notified.|L'operateur systeme a ete prevenu.
15|1|You have %d minutes left today.|Il vous reste %d minutes aujourd'hui.
16|1|Your time is up for today.|Votre temps est ecoule pour aujourd'hui.
17|1|Last call on %s at %s.|Dernier appel le %s a %s.
18|1|You are caller number %ld.|Vous etes l'appelant numero %ld.
19|1|Press <ENTER> to continue...|Appuyez sur <ENTREE> pour continuer...
20|1|More (Y/N/C)? |Suite (O/N/C) ? 
21|2|MAIN MENU|MENU PRINCIPAL
22|1|[M]essages  [F]iles  [B]ulletins  [U]sers  [G]oodbye|[M]essages  [F]ichiers  [B]ulletins  [U]tilisateurs  [Q]uitter
23|1|Your choice: |Votre choix : 
24|1|Unknown command.|Commande inconnue.
25|1|Type ? for help.|Tapez ? pour l'aide.
30|2|MESSAGE MENU|MENU DES MESSAGES
31|1|[R]ead  [E]nter  [S]can  [Q]uit|[L]ire  [E]crire  [P]arcourir  [Q]uitter
32|1|Read messages from number: |Lire les messages a partir du numero : 
33|1|No new messages.|Aucun nouveau message.
34|1|You have mail waiting!|Du courrier vous attend !
35|1|To: |A : 
36|1|Subject: |Sujet : 
37|1|Private message (Y/N)? |Message prive (O/N) ? 
38|1|Enter your message, /S to save, /A to abort.|Tapez votre message, /S pour sauver, /A pour annuler.
39|1|Message saved as number %d.|Message enregistre sous le numero %d.
40|1|Message aborted.|Message annule.
41|1|Delete this message (Y/N)? |Effacer ce message (O/N) ? 
42|1|Message deleted.|Message efface.
43|1|Reply to this message (Y/N)? |Repondre a ce message (O/N) ? 
44|1|End of messages.|Fin des messages.
45|1|Goodbye, call again soon!|Au revoir, a bientot !
46|1|Are you sure you want to log off (Y/N)? |Voulez-vous vraiment vous deconnecter (O/N) ? 
50|2|FILE MENU|MENU DES FICHIERS
51|1|[L]ist  [D]ownload  [U]pload  [N]ew files  [Q]uit|[L]iste  [T]elecharger  [E]nvoyer  [N]ouveaux  [Q]uitter
52|1|File name: |Nom du fichier : 
53|1|File not found.|Fichier introuvable.
54|1|Select a transfer protocol: |Choisissez un protocole de transfert : 
55|1|Start your download now.|Lancez votre telechargement maintenant.
56|1|Start your upload now.|Lancez votre envoi maintenant.
57|1|Transfer complete.|Transfert termine.
58|1|Transfer aborted.|Transfert interrompu.
59|1|Describe the file: |Decrivez le fichier : 
60|1|Thank you for your upload!|Merci pour votre envoi !
61|1|Not enough time left for this download.|Pas assez de temps pour ce telechargement.
62|1|Your download ratio is too low.|Votre rapport de telechargement est trop bas.
63|1|List new files since: |Lister les nouveaux fichiers depuis le : 
64|1|Search for: |Rechercher : 
65|1|No files match.|Aucun fichier ne correspond.
70|2|BULLETINS|BULLETINS
71|1|Bulletin number to read: |Numero du bulletin a lire : 
72|1|There are no bulletins.|Il n'y a aucun bulletin.
73|1|Bulletin %d has been updated.|Le bulletin %d a ete mis a jour.
80|2|USER SETTINGS|PARAMETRES UTILISATEUR
81|1|Screen width (40-132): |Largeur de l'ecran (40-132) : 
82|1|Lines per page (10-60): |Lignes par page (10-60) : 
83|1|Use colour (Y/N)? |Utiliser la couleur (O/N) ? 
84|1|Enter your new password: |Entrez votre nouveau mot de passe : 
85|1|Enter it again to confirm: |Confirmez-le : 
86|1|The passwords do not match.|Les mots de passe ne correspondent pas.
87|1|Password changed.|Mot de passe modifie.
88|1|City and province: |Ville et region : 
89|1|Phone number: |Numero de telephone : 
90|1|Settings saved.|Parametres enregistres.
100|1|Chat with the system operator (Y/N)? |Dialoguer avec l'operateur systeme (O/N) ? 
101|1|Paging the system operator...|Appel de l'operateur systeme...
102|1|The system operator is not available.|L'operateur systeme n'est pas disponible.
103|1|Chat mode ended.|Fin du dialogue.
110|1|Who is on line: |Utilisateurs en ligne : 
111|1|Node %d: %s|Poste %d : %s
120|1|Door %s is not available.|Le programme externe %s n'est pas disponible.
121|1|Returning to Vorquay...|Retour a Vorquay...
200|1|Carrier lost.|Perte de la porteuse.
201|1|Inactivity time-out, disconnecting.|Delai d'inactivite depasse, deconnexion.
202|1|System going down in %d minutes.|Arret du systeme dans %d minutes.
300|1|Access denied.|Acces refuse.
301|1|This area is restricted.|Cette zone est reservee.
302|1|Your security level is too low.|Votre niveau d'acces est insuffisant.
329|1|Enter the local password: |Entrez le mot de passe local : 
330|1|Local password accepted.|Mot de passe local accepte.
400|1|Error writing to disk!|Erreur d'ecriture sur le disque !
401|1|Disk full, please warn the system operator.|Disque plein, prevenez l'operateur systeme.
402|1|File %s is busy, try again later.|Le fichier %s est occupe, reessayez plus tard.
500|1|Files flagged for download:|Fichiers marques pour le telechargement :
501|1|No files flagged.|Aucun fichier marque.
502|1|Flag another file (Y/N)? |Marquer un autre fichier (O/N) ? 
503|1|Unflag which file? |Quel fichier demarquer ? 
504|1|All flags cleared.|Toutes les marques sont effacees.
600|1|Statistics for %s|Statistiques de %s
601|1|Calls: %d   Uploads: %d   Downloads: %d|Appels : %d   Envois : %d   Telechargements : %d
615|0|End of prompts.|Fin des textes.
EOF
)

# One text file: 80-byte records, attribute byte then 79 blank-padded
# characters, no line ends.
text_file() {
  local column=$1 spare=$2
  awk -F'|' -v records="$records" -v column="$column" -v spare="$spare" '
    { attr[$1] = $2; text[$1] = $column }
    END {
      for (n = 0; n < records; n++) {
        if (n in text) printf "%s%-79.79s", attr[n], text[n]
        else printf "1%-79.79s", sprintf(spare, n)
      }
    }' <<<"$prompts"
}

text_file 3 'Spare prompt %d' >"$out/VRQTEXT"
text_file 4 'Texte libre %d' >"$out/VRQTEXT.FRE"

# A file with CR LF line ends from its lines.
dos_file() {
  local file=$1
  shift
  printf '%s\r\n' "$@" >"$file"
}

dos_file "$out/FRE/SECVIO.12" \
  'ATTENTION : violation de securite !' \
  '' \
  'Votre tentative d'"'"'acces a ete enregistree avec la date, l'"'"'heure' \
  'et votre numero de poste. L'"'"'operateur systeme en sera averti.'
dos_file "$out/FRE/LPSWRD.329" \
  'Ce poste est reserve a l'"'"'operateur systeme.' \
  'Entrez le mot de passe local pour continuer.'
dos_file "$out/FRE/FLGFIL.500" \
  'Voici les fichiers que vous avez marques.' \
  'Tapez T pour les telecharger, ou Q pour revenir au menu.'
dos_file "$out/FRE/README.TXT" \
  'Textes de remplacement pour VRQTEXT.FRE.' \
  'L'"'"'extension de chaque fichier est le numero de l'"'"'invite remplacee.'

dos_file "$out/LANG/SECVIO.12" \
  'WARNING: security violation!' \
  '' \
  'Your attempt has been logged with the date, the time and your node' \
  'number. The system operator will be notified.'
dos_file "$out/LANG/README.TXT" \
  'Replacement prompts for VRQTEXT.' \
  'Each file'"'"'s extension is the number of the prompt it replaces.'

# Record number in 1-4 (zero- or blank-padded), attribute byte in 5 (not a
# digit: a digit there would continue the number), a blank, then the text.
dos_file "$out/VRQLST.FRE" \
  '0001A Bienvenue sur le serveur Vorquay, bonne visite !' \
  '0019A Appuyez sur <ENTREE> pour continuer, ou <ECHAP> pour arreter...' \
  '  45A Merci de votre visite, a bientot !' \
  '0202A Arret du systeme dans %d minutes, terminez vos transferts.'

#!/bin/bash
# Puts a message file into a user's maildir the way a delivery would: usage seed-mail.sh MAILDIR USER FILE [NAME]
set -euo pipefail
dir=$1/$2/new
name=${4:-$(date +%s).M$RANDOM$RANDOM.seed}
cp "$3" "$dir/$name"
chown 11000:11000 "$dir/$name"

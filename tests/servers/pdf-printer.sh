#!/bin/bash
# A CUPS printer that writes PDF files, for the print tests under Wine: Wine lists CUPS printers
# through EnumPrinters, and a GDI job (CreateDC, StartDoc, TextOut, EndDoc) arrives as a PDF
# whose text pdftotext reads back.
#   pdf-printer.sh start NAME OUTDIR   (as root; starts cupsd if it is not running)
#   pdf-printer.sh stop NAME
# The PDF is named after the job's document name (DOCINFO lpszDocName, blanks as "_") and may
# appear a few seconds after EndDoc: poll for it. The packages come from scripts/setup.
set -euo pipefail
cmd=$1 name=$2
case $cmd in
start)
  out=$(realpath -m "$3"); mkdir -p "$out"; chmod 1777 "$out"
  # every job of this printer goes to OUTDIR, whoever sends it
  sed -i -E "s|^#?Out .*|Out $out|; s|^#?AnonDirName .*|AnonDirName $out|" /etc/cups/cups-pdf.conf
  pgrep -x cupsd >/dev/null || /usr/sbin/cupsd
  for _ in $(seq 1 50); do lpstat -r >/dev/null 2>&1 && break; sleep 0.1; done
  ppd=$(lpinfo -m 2>/dev/null | awk '/CUPS-PDF_opt/ {print $1; exit}')
  lpadmin -p "$name" -E -v cups-pdf:/ -m "$ppd" 2>/dev/null
  lpstat -p "$name" >/dev/null
  ;;
stop)
  lpadmin -x "$name" 2>/dev/null || true
  ;;
esac

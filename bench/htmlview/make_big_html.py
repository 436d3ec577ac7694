#!/usr/bin/env python3
"""Writes a newsletter-like HTML file of about N MB: nested layout tables with coloured cells,
paragraphs, lists, links, pictures and a style block, varied text throughout.
usage: make_big_html.py OUT [MB]"""
import random
import sys

out, mb = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 10
rng = random.Random(15)
words = ("Angebot Woche Kunden Lieferung kostenlos neu jetzt bestellen Preis Rabatt Sommer Winter "
         "Gr\u00fc\u00dfe M\u00fcnchen Stra\u00dfe \u00c4nderung Newsletter Abmeldung Konto Rechnung "
         "the quick brown fox jumps over lazy dog and more words for the lines").split()


def text(n):
    return " ".join(rng.choice(words) for _ in range(n))


head = ("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><html><head>"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><style>"
        ".h{color:#fff;background-color:#336699;font-size:18px} td p{margin:0 0 8px 0} "
        ".small{font-size:11px;color:#666} #footer a{color:#999}</style></head>"
        "<body bgcolor=\"#eeeeee\"><center>")
parts = [head]
size = len(head)
i = 0
while size < mb * 1048576:
    i += 1
    block = (
        f"<table width=\"600\" cellpadding=\"8\" cellspacing=\"0\" border=\"0\" bgcolor=\"#ffffff\">"
        f"<tr><td class=\"h\" colspan=\"3\"><img src=\"cid:logo{i}\" width=\"120\" height=\"40\" alt=\"Logo\"> "
        f"<font face=\"Arial\" size=\"5\">{text(4)}</font></td></tr>"
        f"<tr><td width=\"33%\" valign=\"top\"><p><b>{text(3)}</b><br>{text(30)}</p>"
        f"<a href=\"https://example.com/item/{i}\">{text(3)}</a></td>"
        f"<td valign=\"top\"><table border=\"1\" cellpadding=\"2\"><tr><td>{text(2)}<td>{rng.randint(1, 999)},99 \u20ac"
        f"<tr><td colspan=\"2\">{text(8)}</table><ul><li>{text(6)}<li>{text(5)}<ol><li>{text(4)}</ol></ul></td>"
        f"<td valign=\"top\" rowspan=\"2\"><img src=\"https://example.com/p{i}.jpg\" width=\"150\" height=\"100\">"
        f"<p style=\"font-family:Verdana;color:#333333\">{text(40)}</p></td></tr>"
        f"<tr><td colspan=\"2\" class=\"small\">{text(25)}<blockquote>{text(20)}</blockquote></td></tr>"
        f"<tr><td id=\"footer\" colspan=\"3\" align=\"center\" class=\"small\">"
        f"<a href=\"https://example.com/abmelden?id={i}&amp;x=1\">Abmelden</a> &middot; &copy; 2024</td></tr>"
        f"</table><br>\n")
    parts.append(block)
    size += len(block.encode("utf-8"))
parts.append("</center></body></html>\n")
with open(out, "w", encoding="utf-8") as f:
    f.write("".join(parts))

#!/usr/bin/env python3
"""Next due times computed by datetime and dateutil.relativedelta, one per input line.

Input lines: "<now yyyymmddhhmmss> Y <MMDDhhmmss>" (yearly) or
"<now yyyymmddhhmmss> E <n> <unit> <hhmm>" (every n units). Output: "yyyymmddhhmm00".
A day the month lacks falls on its last day, as relativedelta's absolute day does.
"""
import sys
from datetime import datetime

from dateutil.relativedelta import relativedelta, MO, TU, WE, TH, FR, SA, SU

WEEKDAYS = [MO, TU, WE, TH, FR, SA, SU]


def next_due(now, fields):
    if fields[0] == "Y":
        t = fields[1]
        month, day, hour, minute, second = (int(t[i:i + 2]) for i in range(0, 10, 2))
        at = dict(month=month, day=day, hour=hour, minute=minute, second=second)
        due = now + relativedelta(**at)
        if due <= now:
            due = now + relativedelta(years=+1, **at)
    else:
        n, unit, hhmm = int(fields[1]), int(fields[2]), fields[3]
        at = dict(hour=int(hhmm[:2]), minute=int(hhmm[2:]), second=0)
        if unit == 1:
            due = now + relativedelta(minutes=+n)
        elif unit == 2:
            due = now + relativedelta(hours=+n)
        elif unit == 3:
            due = now + relativedelta(days=+n, **at)
        elif unit == 4:
            # from tomorrow on, the next day with that weekday (tomorrow included)
            due = now + relativedelta(days=+1, weekday=WEEKDAYS[n - 1](+1), **at)
        else:
            due = now + relativedelta(months=+1, day=n, **at)
    return due.replace(second=0)


for line in sys.stdin:
    parts = line.split()
    if not parts:
        continue
    now = datetime.strptime(parts[0], "%Y%m%d%H%M%S")
    print(next_due(now, parts[1:]).strftime("%Y%m%d%H%M%S"))

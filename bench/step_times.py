#!/usr/bin/env python3
"""Where a module's time went under Wine, from the step times it wrote (QL_STEP_TIMES).
   step_times.py <mails> <wall seconds of the runs> <step file>...
The files of several runs are added up. Each step is printed in ms a mail and as a share of the
wall time; "our own work" is the module's time outside the timed steps (parsing, choosing,
everything not waiting on the network, the queue or the main program), and "Wine start and
end" is what the wall time holds beyond the module's own lifetime."""
import sys

names = {"network": "network (socket calls and waits)", "messages": "messages pumped",
         "notifications": "notifications to the main program", "tempfile": "temporary file",
         "import": "import into the store", "register": "register and journal",
         "queuefiles": "queue, recipient and header files"}
mails, wall = int(sys.argv[1]), float(sys.argv[2])
sums, calls, total = {}, {}, 0.0
for path in sys.argv[3:]:
    for line in open(path):
        fields = line.split()
        if fields[0] == "total":
            total += float(fields[1])
        else:
            sums[fields[0]] = sums.get(fields[0], 0.0) + float(fields[1])
            calls[fields[0]] = calls.get(fields[0], 0) + int(fields[2])
per = lambda t: t * 1000 / max(mails, 1)
rows = [(names[k], v, calls[k]) for k, v in sums.items() if calls[k]]
rows.append(("our own work", total - sum(sums.values()), None))
rows.append(("Wine start and end", wall - total, None))
for name, seconds, count in sorted(rows, key=lambda r: -r[1]):
    extra = "" if count is None else ", %d calls" % count
    print("  %-36s %7.2f ms a mail  %5.1f%%%s" % (name, per(seconds), 100 * seconds / wall, extra))

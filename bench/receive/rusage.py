# Runs a program and appends its user and kernel CPU seconds to a file: rusage.py <file> <program> [args...]
import resource, subprocess, sys
code = subprocess.call(sys.argv[2:])
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
with open(sys.argv[1], "a") as out:
    out.write("%f %f\n" % (usage.ru_utime, usage.ru_stime))
sys.exit(code)

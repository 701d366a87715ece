"""Command lines of the build's Python tools: argparse with the house answers. --help prints
the usage on standard output (exit 0); a command line the tool cannot take prints the message
and the usage on standard error (exit 64)."""
import argparse
import sys

EXIT_USAGE = 64


class Parser(argparse.ArgumentParser):
    def error(self, message):
        self.print_usage(sys.stderr)
        self.exit(EXIT_USAGE, "%s: %s\n" % (self.prog, message))

#!/usr/bin/perl
# Build-step launcher: runs one compile or link command and appends the CPU time it used
# (user and system, of the command and everything it ran) and its output file to a log.
# scripts/build-cost.sh sums that log. Usage: step-cpu.pl LOG COMMAND ARGS...
use strict;
use warnings;
use Fcntl qw(:flock);

my $log = shift @ARGV;
my $out = '?';
for my $i (0 .. $#ARGV - 1) {
    if ($ARGV[$i] eq '-o') {
        $out = $ARGV[$i + 1];
        last;
    }
}
my $pid = fork() // die "step-cpu: fork failed: $!\n";
if ($pid == 0) {
    exec { $ARGV[0] } @ARGV or die "step-cpu: cannot run $ARGV[0]: $!\n";
}
waitpid($pid, 0);
my $status = $?;
my (undef, undef, $child_user, $child_system) = times;
# One short appended line per step: parallel steps never mix their lines.
if (open(my $fh, '>>', $log)) {
    flock($fh, LOCK_EX);
    printf $fh "%.3f\t%.3f\t%s\n", $child_user, $child_system, $out;
    close($fh);
}
exit($status & 127 ? 128 + ($status & 127) : $status >> 8);

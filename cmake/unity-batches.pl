#!/usr/bin/perl
# Plans the unity batches of one target (cmake/Modules.cmake, ov_unity_sources).
# Usage: unity-batches.pl SOURCE_DIR BATCH_SIZE FILE...   (FILE relative to SOURCE_DIR)
# Prints one batch per line, its files separated by spaces, in a stable order.
# Files of one folder and language go together, at most BATCH_SIZE to a batch. Two files that
# define the same name at file level (a function, type, variable, alias or macro written at
# the start of a line, as file-local helpers are) never share a batch: in one translation unit
# their definitions would clash, or one file's helper would quietly stand in for the other's.
# A file-level "using namespace" reaches the files after it in a batch, so files go together only
# when they name the same namespaces so (the same set of such lines, or none).
# A file holding a line that starts with "// Compiled apart:" gets a batch of its own.
use strict;
use warnings;

my ($root, $size, @files) = @ARGV;
my $type = qr/(?:(?:static|inline|constexpr|const|volatile|unsigned|signed|extern|thread_local|\[\[\w+\]\])\s+)*[A-Za-z_][\w:]*(?:<[^()]*?>)?(?:\s*(?:const\b|\*|&))*/;

sub names_of {
    my ($path) = @_;
    open(my $fh, '<', "$root/$path") or die "unity-batches: cannot read $path: $!\n";
    my (%names, %using, $apart);
    while (my $line = <$fh>) {
        $apart = 1 if $line =~ m{^// Compiled apart:};
        $using{$1} = 1 if $line =~ /^using\s+namespace\s+([\w:]+)\s*;/;
        next if $line =~ /^\s/ || $line =~ m{^(?://|/\*|\*|\}|namespace\b|using\s+namespace\b)};
        if ($line =~ /^#\s*define\s+(\w+)/) {
            $names{"#$1"} = 1;
        } elsif ($line =~ /^(?:template\s*<.*?>\s*)?(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+(\w+)\b(?!\s*;)/) {
            $names{$1} = 1;
        } elsif ($line =~ /^using\s+(\w+)\s*=/ || $line =~ /^typedef\b.*?\b(\w+)\s*;/) {
            $names{$1} = 1;
        } elsif ($line =~ /^(?:template\s*<.*?>\s*)?$type\s+\**&?(\w+)\s*(?:\(|=|\[|;|\{)/) {
            my $name = $1;
            $names{$name} = 1 unless $name =~ /^(?:operator|return|else|if|while|for|switch|TEST|TEST_F|TEST_P)$/;
        }
    }
    close($fh);
    return ($apart, join(' ', sort keys %using), \%names);
}

my (%groups, @order);
for my $f (sort @files) {
    my ($dir) = $f =~ m{^(.*)/[^/]*$};
    my ($ext) = $f =~ /\.(\w+)$/;
    my $key = ($dir // '.') . " $ext";
    push @order, $key unless $groups{$key};
    push @{$groups{$key}}, $f;
}
for my $key (@order) {
    my @batches;    # each: { files => [...], names => {...} }
    for my $f (@{$groups{$key}}) {
        my ($apart, $using, $names) = names_of($f);
        if ($apart) {
            push @batches, { files => [$f], full => 1 };
            next;
        }
        my $home;
        for my $b (@batches) {
            next if $b->{full} || @{$b->{files}} >= $size || $b->{using} ne $using;
            next if grep { $b->{names}{$_} } keys %$names;
            $home = $b;
            last;
        }
        if (!$home) {
            $home = { files => [], names => {}, using => $using };
            push @batches, $home;
        }
        push @{$home->{files}}, $f;
        $home->{names}{$_} = 1 for keys %$names;
    }
    print join(' ', @{$_->{files}}), "\n" for @batches;
}

#!/usr/bin/perl
# Plans the unity batches of one target (cmake/Modules.cmake, ov_unity_sources).
# Usage: unity-batches.pl SOURCE_DIR BATCH_SIZE FILE...   (FILE relative to SOURCE_DIR)
# Prints one batch per line, its files separated by spaces, in a stable order.
# Files of one folder and language go together, at most BATCH_SIZE to a batch. Two files that
# define the same name at file level (a function, type, variable, alias or macro written at
# the start of a line, as file-local helpers are) never share a batch: in one translation unit
# their definitions would clash, or one file's helper would quietly stand in for the other's.
# Only the same alias for the same type, written alike, may appear in two files of a batch.
# A file-level "using namespace" reaches the files after it in a batch, so a file joins a batch
# only when it names at least every namespace that the files before it so named: it then sees
# nothing it did not ask for. (Files with fewer such lines are placed first.)
# A file holding a line that starts with "// Compiled apart:" gets a batch of its own.
use strict;
use warnings;

my ($root, $size, @files) = @ARGV;
my $type = qr/(?:(?:static|inline|constexpr|const|volatile|unsigned|signed|extern|thread_local|\[\[\w+\]\])\s+)*[A-Za-z_][\w:]*(?:<[^()]*?>)?(?:\s*(?:const\b|\*|&))*/;

sub names_of {
    my ($path) = @_;
    open(my $fh, '<', "$root/$path") or die "unity-batches: cannot read $path: $!\n";
    my (%names, %using, $apart, $enum);
    while (my $line = <$fh>) {
        $apart = 1 if $line =~ m{^// Compiled apart:};
        # The enumerators of an enum written at file level are file-level names too.
        $enum = 1 if $line =~ /^(?:typedef\s+)?enum\b(?!.*;)/;
        if ($enum) {
            $enum = 0 if $line =~ /^\}/;
            $names{$1} = $path if $line =~ /^\s+([A-Za-z_]\w*)\s*(?:=[^,]*)?,?\s*(?:\/\/.*)?$/;
        }
        $using{$1} = 1 if $line =~ /^using\s+namespace\s+([\w:]+)\s*;/;
        next if $line =~ /^\s/ || $line =~ m{^(?://|/\*|\*|\}|namespace\b|using\s+namespace\b)};
        if ($line =~ /^#\s*define\s+(\w+)/) {
            $names{"#$1"} = $path;
        } elsif ($line =~ /^(?:template\s*<.*?>\s*)?(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+(\w+)\b(?!\s*;)/) {
            $names{$1} = $path;
        } elsif ($line =~ /^using\s+(\w+)\s*=/ || $line =~ /^typedef\b.*?\b(\w+)\s*;/) {
            # An alias may be declared again for the same type: only a different one clashes.
            my $name = $1;
            (my $text = $line) =~ s/\s+//g;
            $names{$name} = $text;
        } elsif ($line =~ /^using\s+(?:typename\s+)?[\w:]*::(\w+)\s*;/) {
            # A using-declaration brings a name in: the same one twice is fine, any other
            # definition of that name clashes with it.
            my $name = $1;
            (my $text = $line) =~ s/\s+//g;
            $names{$name} = $text;
        } elsif ($line =~ /^(?:template\s*<.*?>\s*)?$type\s+\**&?(\w+)\s*(?:\(|=|\[|;|\{)/) {
            my $name = $1;
            $names{$name} = $path unless $name =~ /^(?:operator|return|else|if|while|for|switch|TEST|TEST_F|TEST_P)$/;
        }
    }
    close($fh);
    return ($apart, \%using, \%names);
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
    my @batches;    # each: { files => [...], names => {...}, using => {...} }
    my %info;
    for my $f (@{$groups{$key}}) {
        $info{$f} = [names_of($f)];
    }
    my @files = sort { keys %{$info{$a}[1]} <=> keys %{$info{$b}[1]} || $a cmp $b } @{$groups{$key}};
    for my $f (@files) {
        my ($apart, $using, $names) = @{$info{$f}};
        if ($apart) {
            push @batches, { files => [$f], full => 1 };
            next;
        }
        my $home;
        for my $b (@batches) {
            next if $b->{full} || @{$b->{files}} >= $size;
            next if grep { !$using->{$_} } keys %{$b->{using}};
            next if grep { exists $b->{names}{$_} && $b->{names}{$_} ne $names->{$_} } keys %$names;
            $home = $b;
            last;
        }
        if (!$home) {
            $home = { files => [], names => {}, using => {} };
            push @batches, $home;
        }
        push @{$home->{files}}, $f;
        $home->{names}{$_} = $names->{$_} for keys %$names;
        $home->{using}{$_} = 1 for keys %$using;
    }
    print join(' ', @{$_->{files}}), "\n" for @batches;
}

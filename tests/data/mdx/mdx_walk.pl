#!/usr/bin/perl
# Walks one tag of a .mdx file with an independent reader and prints "key recno" lines, from the
# first key, or from the first key >= the optional third argument.
use strict;
use warnings;
use XBase::Index;

my ($file, $tag, $start) = @ARGV;
my $index = XBase::Index->new($file, tag => $tag) or die XBase::Index->errstr;
if (defined $start) { $index->prepare_select_eq($start) or die $index->errstr; }
else { $index->prepare_select or die $index->errstr; }
while (my ($key, $recno) = $index->fetch) { print "$key $recno\n"; }

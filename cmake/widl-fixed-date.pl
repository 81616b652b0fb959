#!/usr/bin/perl
# widl writes the time of the build into the type library twice, as the text of
# its "Created by" entry and as the 32-bit time stamp entry after it; fixed
# values keep the library, and so Quorvex.dll, the same for the same sources.
# Usage: widl-fixed-date.pl <file.tlb>
use strict;
use warnings;
my $path = shift or die "usage: $0 file.tlb\n";
open(my $in, '<:raw', $path) or die "$path: $!\n";
local $/;
my $data = <$in>;
close($in);
$data =~ s/(Created by WIDL version \S+ at )\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}/${1}Thu Jan  1 00:00:00 1970/;
# The entry after it: padding, then VT_UI4 (0x13) and the seconds since 1970.
$data =~ s/(Thu Jan  1 00:00:00 1970\n(?:WW)*\x13\x00)[\s\S]{4}/${1}\0\0\0\0/;
open(my $out, '>:raw', $path) or die "$path: $!\n";
print $out $data;
close($out) or die "$path: $!\n";

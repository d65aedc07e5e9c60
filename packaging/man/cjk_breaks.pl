# Lets groff break Chinese text: a zero-width break point (\:) after every
# CJK character but before no closing punctuation, and no space where a
# source line ends between two of them.
# Request lines and the NAME line (read by lexgrog) stay as written.
use utf8;
my $cjk = qr/[\p{Han}\x{3000}-\x{303F}\x{FF00}-\x{FFEF}]/;
my @lines = <STDIN>;
for my $i (0 .. $#lines) {
  my $line = $lines[$i];
  if ($line !~ /^[.']/ && $line !~ /\\-/) {
    $line =~ s/($cjk)(?=[^\n，。、；：？！）」』”’])/$1\\:/g;
    my $next = $i < $#lines ? $lines[$i + 1] : '';
    $line =~ s/\n$/\\c\n/ if $line =~ /$cjk\n$/ && $next =~ /^$cjk/;
  }
  print $line;
}

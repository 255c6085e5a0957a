// Number and operator semantics: integer and float results and their text,
// && and || giving the deciding operand, modulo by zero, hexadecimal
// literals, compound assignment.
echo(5 && 3);
echo(0 || 0);
echo(0 || 7);
echo(5 || 1);
echo(7 % 0);
echo(7 % 3);
echo(-7 % 3);
echo(1 / 0);
echo(-1 / 0);
echo(10 / 4);
echo(10 / 5);
echo(2 * 3.5);
echo(1e3);
echo(1.5e-3);
echo(1234567);
echo(1234567 + 0);
echo(0.1 + 0.2);
echo(0xFFFFFFFF);
echo(0x1F + 0X1f);
echo(1 << 4);
echo(256 >> 2);
echo((6 & 3) SPC (6 | 3) SPC (6 ^ 3));
echo(6 & 3 SPC 6 | 3 SPC 6 ^ 3);
echo(~0);
echo(!0 SPC !5);
echo(-(3));
echo(3 > 2 ? "yes" : "no");
echo(1 ? 2 : 0 ? 3 : 4);
echo(true + true);
echo(1 + 2 * 3 - 4 / 2);
echo(2 < 3 == 1);
echo(1 & 2 == 2);

function hexValue()
{
   %x = 0xFFFFFFFF;
   echo(%x);
   echo(%x + 1);
}
hexValue();

%v = 10;
%v += 5;
echo(%v);
%v -= 3;
echo(%v);
%v *= 2;
echo(%v);
%v /= 8;
echo(%v);

%w = 17;
%w %= 5;
echo(%w);
%w <<= 3;
echo(%w);
%w >>= 1;
echo(%w);
%w |= 1;
echo(%w);
%w &= 6;
echo(%w);
%w ^= 15;
echo(%w);
%w++;
echo(%w);
%w--;
echo(%w);

echo("12abc" + 1);
%t = "true";
echo(%t + 1);
%u = "12abc";
echo(%u * 2);

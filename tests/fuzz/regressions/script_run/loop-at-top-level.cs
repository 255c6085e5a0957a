while (1) { $a++; }

function g() { eval("for (;;) $b++;"); eval("function h() { while (1) {} } h();"); return 1; }
echo(g());

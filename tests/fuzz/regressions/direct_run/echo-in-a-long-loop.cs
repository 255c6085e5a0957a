function f() { for (%i = 0; %i < 1000000000; %i++) echo(%i); }
f();

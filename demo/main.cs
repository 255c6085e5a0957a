// The demo game's entry script.
echo("Velmira demo");
quit();

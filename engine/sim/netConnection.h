// Connections between a client and a server.
//
// NOT YET PRESENT: only the two per-step packet pumps the time event calls
// exist, over an empty connection list. The networking subsystem replaces
// this file.
#pragma once

class NetConnection
{
public:
   // Every connection to a client sends a packet if one is due.
   static void pumpConnectionsToClients();
   // Every connection to a server sends a packet if one is due.
   static void pumpConnectionsToServer();

   // Set while a connection registers the objects it received from a server
   // with missing-file tracking on.
   static bool registeringMissingFiles;
};

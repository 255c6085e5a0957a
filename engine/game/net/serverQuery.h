// Server queries and the master server.
//
// NOT YET PRESENT: only the registration of the master server address
// variable exists. The networking subsystem replaces this file.
#pragma once

// Binds the string variable MasterServerAddress (initially empty).
void registerMasterServerAddress();

// What the window does its own way on each platform, defined in window/linux/ and
// window/windows/ (systemeigen.cpp), which the build picks.
#pragma once

#include <QString>
#include <string>

// The file name `name` as the file layer takes it (storage/kundendatei.h).
std::string dateipfad(const QString &name);

// Whether the open and save dialogs are the system's own rather than Qt's.
extern const bool eigener_dialog_des_systems;

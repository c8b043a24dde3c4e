#pragma once

#include <QString>

// Lookups in the skin files beside the program. Folder paths come from the library's skin settings
// (CSkinSettings), which these functions create when none are held.
namespace SkinLookup {

// The absolute path of relativeFolder under the program's folder, or an empty text when it does not exist.
QString FolderBesideProgram(const QString& relativeFolder);

// The picture path of a cursor name from group "PTZ" of IconSetting.Conf in the icons folder: the icons
// folder, "/" and the stored file name. An empty name gives the icons folder itself.
QString CursorPicturePath(const QString& name);

// The text stored under key (a "group/name" path) in the INI file fileName of the resources folder;
// empty when missing.
QString StyleValue(const QString& key, const QString& fileName);

// The style sheet of a page-size button from picture group group of the INI file fileName in the
// buttons folder: its "Normal", "Hover", "Check" and "Disable" pictures as background images; withMenu
// hides the menu indicator.
QString PictureGroupStyleSheet(const QString& group, bool withMenu, const QString& fileName);

} // namespace SkinLookup

// The folder tree on Qt: the file system from its root "/" down, folders only, hidden ones
// included, loaded as nodes are expanded. Select by path expands the tree down to an existing
// folder and selects it; the selected path is the folder's full path ("/" for the root). A new
// tree has its root selected and expanded one level.
#pragma once

#include <memory>

#include "ui/Controls.h"

namespace tarvo::ui {

class QtBackend;

std::unique_ptr<Peer> MakeQtFolderTreePeer(QtBackend& backend, FolderTree& tree);

}  // namespace tarvo::ui

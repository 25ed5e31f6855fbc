// The folder tree on Windows: a TreeView over the shell namespace. The Desktop is its single
// root; under it the shell's folders (the computer and its drives, file-system folders, hidden
// ones included) with the shell's display names and small icons, in the order the shell
// compares them, each level read when it is first expanded. Select by path parses the path
// with the shell and walks the tree down to it; the selected path is the shell's parsing name.
#pragma once

#include <windows.h>
// After <windows.h>:
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/Controls.h"
#include "ui/win32/Win32Peer.h"

namespace tarvo::ui::win32 {

class ShellFolderTree : public FolderTreePeer {
 public:
  ShellFolderTree(Win32Backend& backend, FolderTree& tree);
  ~ShellFolderTree() override;

  void Update(Property property) override { view_->Update(property); }
  void RepaintNow() override { view_->RepaintNow(); }
  void SelectPath(const std::string& path) override;
  std::string SelectedPath() const override;

  HWND hwnd() const { return view_->hwnd(); }

 private:
  // The TreeView window and its notifications.
  class View : public Win32Peer {
   public:
    View(Win32Backend& backend, FolderTree& tree, ShellFolderTree& owner);

   protected:
    bool OnNotify(NMHDR* header, LRESULT& result) override;

   private:
    ShellFolderTree& owner_;
  };

  struct Node {
    PIDLIST_ABSOLUTE pidl = nullptr;  // owned
    bool loaded = false;
  };

  void AddRoot();
  // Reads the sub-folders of `item` once.
  void LoadChildren(HTREEITEM item);
  HTREEITEM Insert(HTREEITEM parent, PIDLIST_ABSOLUTE pidl, const std::wstring& name,
                   bool has_children);
  // The child of `item` (opened first) that is the first item of `id`, compared by `folder`,
  // the shell folder of `item`; nullptr when none is.
  HTREEITEM FindChild(HTREEITEM item, IShellFolder* folder, PCUIDLIST_RELATIVE id);
  Node* NodeOf(HTREEITEM item) const;
  // The shell folder of a node, AddRef'ed (the caller releases it).
  IShellFolder* FolderOf(const Node& node) const;
  HTREEITEM Selected() const;
  void Select(HTREEITEM item);

  FolderTree& tree_;
  IShellFolder* desktop_ = nullptr;
  std::vector<std::unique_ptr<Node>> nodes_;
  HTREEITEM root_ = nullptr;
  bool quiet_ = false;  // selection changes of our own are reported by SelectPath itself
  std::unique_ptr<View> view_;
};

}  // namespace tarvo::ui::win32

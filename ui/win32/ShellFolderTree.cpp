/*
 * Shows the shell namespace as a tree of folders, starting at the Desktop, with child folders
 * loaded lazily the first time a node expands. Each tree item's lParam points at a Node kept in
 * nodes_, which owns an absolute item list freed when the tree is destroyed. SelectPath parses a
 * path into an item list below the Desktop and walks it one level at a time, loading and expanding
 * each level and binding to the next folder. The quiet_ flag keeps programmatic selections from
 * reporting selection changes, so SelectPath reports at most one change itself.
 */
#include "ui/win32/ShellFolderTree.h"

#include <commctrl.h>
#include <shlwapi.h>

#include <algorithm>

#include "platform/win32/WideText.h"
#include "ui/win32/Win32Backend.h"

namespace tarvo::ui::win32 {

using platform::win32::Narrow;
using platform::win32::Widen;

namespace {

bool SameItem(HRESULT compare) {
  // CompareIDs reports its ordering in the code field as a signed value: zero means the same item,
  // and a negative value sorts first.
  return SUCCEEDED(compare) && static_cast<short>(HRESULT_CODE(compare)) == 0;
}

std::wstring TakeStrRet(STRRET& value, PCUITEMID_CHILD pidl) {
  wchar_t* text = nullptr;
  // The text is allocated by StrRetToStrW and freed here; any failure gives an empty string.
  if (FAILED(StrRetToStrW(&value, pidl, &text)) || text == nullptr) return {};
  std::wstring out = text;
  CoTaskMemFree(text);
  return out;
}

int SmallIcon(PCIDLIST_ABSOLUTE pidl, bool open) {
  SHFILEINFOW info{};
  // The open icon is used as the selected image, so a selected folder shows open.
  UINT flags = SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | (open ? SHGFI_OPENICON : 0);
  SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidl), 0, &info, sizeof info, flags);
  return info.iIcon;
}

}  // namespace

ShellFolderTree::View::View(Win32Backend& backend, FolderTree& tree, ShellFolderTree& owner)
    : Win32Peer(backend, tree), owner_(owner) {
  // No lines at the root: the Desktop stands alone at the top, opened one level.
  CreateChild(WC_TREEVIEWW, TVS_HASBUTTONS | TVS_HASLINES | TVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE);
}

bool ShellFolderTree::View::OnNotify(NMHDR* header, LRESULT& result) {
  // A zero result lets the node expand.
  result = 0;
  switch (header->code) {
    case TVN_ITEMEXPANDINGW: {
      auto* change = reinterpret_cast<NMTREEVIEWW*>(header);
      // Children load only when a node opens, not when it closes.
      if (change->action & TVE_EXPAND) owner_.LoadChildren(change->itemNew.hItem);
      return true;
    }
    case TVN_SELCHANGEDW:
      // Selections made while quiet_ is set are not reported here.
      if (!owner_.quiet_) Act([this] { owner_.tree_.NotifySelectionChanged(); });
      return true;
    case NM_DBLCLK:
      Act([this] { control().PerformDblClick(); });
      return false;  // the tree still opens or closes the node, as a double click does
    default:
      return false;
  }
}

ShellFolderTree::ShellFolderTree(Win32Backend& backend, FolderTree& tree) : tree_(tree) {
  view_ = std::make_unique<View>(backend, tree, *this);
  SHGetDesktopFolder(&desktop_);
  if (hwnd() == nullptr || desktop_ == nullptr) return;
  SHFILEINFOW info{};
  auto images = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  // The system image list is shared by the whole process; the tree must not destroy it.
  SendMessageW(hwnd(), TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
  // The indent is 19 pixels per level.
  SendMessageW(hwnd(), TVM_SETINDENT, 19, 0);
  AddRoot();
}

ShellFolderTree::~ShellFolderTree() {
  view_.reset();  // the window and its items go before the item lists they point at
  for (auto& node : nodes_) ILFree(node->pidl);
  if (desktop_ != nullptr) desktop_->Release();
}

void ShellFolderTree::AddRoot() {
  PIDLIST_ABSOLUTE pidl = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &pidl)) || pidl == nullptr) return;
  SHFILEINFOW info{};
  SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidl), 0, &info, sizeof info,
                 SHGFI_PIDL | SHGFI_DISPLAYNAME);
  // An empty display name falls back to "Desktop".
  std::wstring name = info.szDisplayName[0] != 0 ? info.szDisplayName : L"Desktop";
  root_ = Insert(TVI_ROOT, pidl, name, true);
  // Expanding the root and selecting it are not reported as a user selection.
  quiet_ = true;
  SendMessageW(hwnd(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root_));
  Select(root_);
  quiet_ = false;
}

HTREEITEM ShellFolderTree::Insert(HTREEITEM parent, PIDLIST_ABSOLUTE pidl, const std::wstring& name,
                                  bool has_children) {
  auto node = std::make_unique<Node>();
  node->pidl = pidl;
  // pszText needs a writable buffer, so the name is copied first.
  std::wstring text = name;
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
  insert.item.pszText = text.data();
  insert.item.iImage = SmallIcon(pidl, false);
  insert.item.iSelectedImage = SmallIcon(pidl, true);
  insert.item.cChildren = has_children ? 1 : 0;
  // The Node is owned by nodes_ and outlives the tree item; the tree keeps only its address, and
  // the node takes ownership of pidl.
  insert.item.lParam = reinterpret_cast<LPARAM>(node.get());
  nodes_.push_back(std::move(node));
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(hwnd(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

ShellFolderTree::Node* ShellFolderTree::NodeOf(HTREEITEM item) const {
  if (item == nullptr) return nullptr;
  TVITEMW tv{};
  tv.mask = TVIF_PARAM | TVIF_HANDLE;
  tv.hItem = item;
  if (!SendMessageW(hwnd(), TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return nullptr;
  return reinterpret_cast<Node*>(tv.lParam);
}

IShellFolder* ShellFolderTree::FolderOf(const Node& node) const {
  // The Desktop's own item list is empty and cannot be bound to, so the Desktop folder itself is
  // returned. Either way the caller holds a reference and must Release it.
  if (ILIsEmpty(node.pidl)) {
    desktop_->AddRef();
    return desktop_;
  }
  IShellFolder* folder = nullptr;
  desktop_->BindToObject(node.pidl, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder));
  return folder;
}

void ShellFolderTree::LoadChildren(HTREEITEM item) {
  Node* node = NodeOf(item);
  if (node == nullptr || node->loaded) return;
  // The node is marked loaded before binding, so a folder that fails to bind is not retried.
  node->loaded = true;
  IShellFolder* folder = FolderOf(*node);
  if (folder == nullptr) return;
  std::vector<PITEMID_CHILD> children;
  IEnumIDList* items = nullptr;
  if (folder->EnumObjects(hwnd(), SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN, &items) == S_OK &&
      items != nullptr) {
    PITEMID_CHILD child = nullptr;
    while (items->Next(1, &child, nullptr) == S_OK) children.push_back(child);
    items->Release();
  }
  // Column 0 is the name order; a failed comparison counts as not less, and stable_sort keeps
  // enumeration order for such ties.
  std::stable_sort(children.begin(), children.end(), [folder](PITEMID_CHILD a, PITEMID_CHILD b) {
    HRESULT compare = folder->CompareIDs(0, a, b);
    return SUCCEEDED(compare) && static_cast<short>(HRESULT_CODE(compare)) < 0;
  });
  for (PITEMID_CHILD child : children) {
    // GetAttributesOf reads these bits as the request and writes back the ones that hold.
    SFGAOF attributes = SFGAO_HASSUBFOLDER | SFGAO_FOLDER;
    PCUITEMID_CHILD list[] = {child};
    folder->GetAttributesOf(1, list, &attributes);
    STRRET name{};
    std::wstring text;
    if (SUCCEEDED(folder->GetDisplayNameOf(child, SHGDN_INFOLDER, &name))) {
      text = TakeStrRet(name, child);
    }
    // ILCombine builds the child's absolute list, which the new node owns; the relative one from
    // the enumerator is freed.
    Insert(item, ILCombine(node->pidl, child), text, (attributes & SFGAO_HASSUBFOLDER) != 0);
    ILFree(child);
  }
  folder->Release();
  // With no child folders, the node drops its expand button, which was shown because cChildren was
  // 1.
  if (children.empty()) {
    TVITEMW tv{};
    tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
    tv.hItem = item;
    tv.cChildren = 0;
    SendMessageW(hwnd(), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  }
}

HTREEITEM ShellFolderTree::FindChild(HTREEITEM item, IShellFolder* folder, PCUIDLIST_RELATIVE id) {
  // The children are loaded directly so they exist before the search; the loaded flag makes any
  // later load do nothing.
  LoadChildren(item);
  SendMessageW(hwnd(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
  // Only the first ID of the remaining path is compared, against the last ID of each child's list,
  // inside the parent's folder.
  PITEMID_CHILD first = ILCloneFirst(id);
  HTREEITEM match = nullptr;
  auto next = [this](HTREEITEM from, WPARAM how) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(hwnd(), TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
  };
  for (HTREEITEM child = next(item, TVGN_CHILD); child != nullptr && match == nullptr;
       child = next(child, TVGN_NEXT)) {
    Node* node = NodeOf(child);
    if (node != nullptr && SameItem(folder->CompareIDs(0, ILFindLastID(node->pidl), first))) {
      match = child;
    }
  }
  ILFree(first);
  return match;
}

HTREEITEM ShellFolderTree::Selected() const {
  return reinterpret_cast<HTREEITEM>(SendMessageW(hwnd(), TVM_GETNEXTITEM, TVGN_CARET, 0));
}

void ShellFolderTree::Select(HTREEITEM item) {
  SendMessageW(hwnd(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  if (item != nullptr) SendMessageW(hwnd(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
}

void ShellFolderTree::SelectPath(const std::string& path) {
  if (hwnd() == nullptr || desktop_ == nullptr || root_ == nullptr) return;
  std::wstring wide = Widen(path);
  PIDLIST_RELATIVE target = nullptr;
  ULONG eaten = 0;
  if (wide.empty() ||
      FAILED(desktop_->ParseDisplayName(hwnd(), nullptr, wide.data(), &eaten, &target, nullptr)) ||
      target == nullptr) {
    return;  // no such folder: the selection stays
  }
  HTREEITEM before = Selected();
  HTREEITEM item = root_;
  IShellFolder* folder = desktop_;
  folder->AddRef();
  // For a path parsed into three IDs, the first two levels bind into the matched folder for the
  // next search, and the third only finds its item.
  for (PCUIDLIST_RELATIVE rest = target; !ILIsEmpty(rest); rest = ILGetNext(rest)) {
    HTREEITEM match = FindChild(item, folder, rest);
    IShellFolder* next = nullptr;
    // The last level needs no folder, so next stays null and the loop stops with item set to the
    // match.
    if (match != nullptr && !ILIsEmpty(ILGetNext(rest))) {
      PITEMID_CHILD first = ILCloneFirst(rest);
      folder->BindToObject(first, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&next));
      ILFree(first);
      // A folder that cannot be bound ends the walk as if the level had not matched.
      if (next == nullptr) match = nullptr;
    }
    folder->Release();
    folder = next;
    item = match;
    if (item == nullptr || folder == nullptr) break;
  }
  if (folder != nullptr) folder->Release();
  ILFree(target);
  quiet_ = true;
  Select(item);  // nullptr clears the selection: a level did not match
  quiet_ = false;
  // Exactly one change is reported, and only when the selection really moved; selecting the
  // already selected folder reports nothing.
  if (Selected() != before) tree_.NotifySelectionChanged();
}

std::string ShellFolderTree::SelectedPath() const {
  Node* node = NodeOf(Selected());
  if (node == nullptr || desktop_ == nullptr) return {};
  STRRET name{};
  // SHGDN_FORPARSING from the Desktop gives the full parsing name; failure gives an empty path.
  if (FAILED(desktop_->GetDisplayNameOf(node->pidl, SHGDN_FORPARSING, &name))) return {};
  return Narrow(TakeStrRet(name, node->pidl));
}

}  // namespace tarvo::ui::win32

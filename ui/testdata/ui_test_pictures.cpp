// A library that carries a picture, as a program's logic library may; it has no code of its own.
namespace tarvo::ui::testing {
int ui_test_pictures_anchor = 0;
}  // namespace tarvo::ui::testing

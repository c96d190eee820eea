// The least a curses program does to show its first picture: the screen cleared and refreshed,
// then a key awaited. The peer of the first-picture figure.
#include <ncursesw/curses.h>

int main() {
  initscr();
  clear();
  refresh();
  getch();
  endwin();
  return 0;
}

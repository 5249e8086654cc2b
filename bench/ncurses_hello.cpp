// The yardstick for start-up time and memory: the smallest full-screen
// ncurses program, which draws a word and waits for a key.
#include <curses.h>

int main() {
  initscr();
  cbreak();
  noecho();
  printw("hello");
  refresh();
  getch();
  endwin();
  return 0;
}

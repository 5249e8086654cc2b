// What each role of the role menu asks, inside the role menu's panel on
// RoleMenuImage, and the notes screen after the last role.
#pragma once

#include "widgets/check_list.h"

// The one check-list record every skill questionnaire fills before its list.
extern CheckListRecord SkillCheckList;
// An empty record, as before the first questionnaire.
void ResetSkillCheckList();

// Blanks columns 8-30 of rows 7-17 in light grey, the role menu included.
void ClearRolePanel();

void AskAnsiSkills();
void AskVgaSkills();
void AskCodingSkills();
void AskMusicSkills();
void AskWritingTypes();
void AskAreaCodes();
void AskBoardInfo();
void AskNotes();

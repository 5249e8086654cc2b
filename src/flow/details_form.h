// The applicant's details on DetailsImage: the text and phone fields in the
// form's frame, then the four hardware menus in the wiped panel.
#pragma once

// Fills the personal part of the applicant record; leaves the normal cursor.
void FillDetailsForm();

// Blanks the inside of the form cell by cell from the top, 1 ms a cell, and
// writes the hardware panel's title.
void WipeHardwarePanel();

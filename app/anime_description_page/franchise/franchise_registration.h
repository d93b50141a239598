#pragma once
// Installs the franchise graph into the title page: its button in the description section (the
// page shows it to signed-in administrators only). The page's franchise state is made on first
// use, below the page, and goes with it.
void registerFranchiseGraph();

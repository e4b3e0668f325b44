// Placeholder until the accounting lands.
#include "core/stats/attachment_tree.h"

STATUS AddEntry(ListHeader*, const AttachmentEntry*, uint16_t) { return 0; }
int bt_insert(ListHeader*, const AttachmentEntry*) { return 1; }
AttachmentNode* make_node(AttachmentTree*, const AttachmentEntry*) { return nullptr; }
void WalkList(ListHeader*, uint16_t) {}
void bt_inorder(ListHeader*, uint16_t) {}
void bt_destroy(ListHeader* list) { list->root = nullptr; }
uint32_t bt_count(const ListHeader*) { return 0; }

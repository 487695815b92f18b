/*
 * Climbs parent links to a tree's top and asks that object for its services.
 */
#include "Control/RootServices.h"

#include "Control/CommandTarget.h"

CommandTarget* RootServices::topOf(CommandTarget* node) {
    if (!node)
        return nullptr;
    CommandTarget* top = node;
    // A top may be its own parent; without the second test the loop would never end.
    while (top->parent() && top->parent() != top)
        top = top->parent();
    return top;
}

RootServices* RootServices::of(CommandTarget* node) {
    return dynamic_cast<RootServices*>(topOf(node));
}

GuiAnswers* RootServices::guiAnswersOf(CommandTarget* node) {
    RootServices* root = of(node);
    return root ? &root->guiAnswers() : nullptr;
}

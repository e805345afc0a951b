// Walking the frame trees of gameModelLod without recursing along sibling chains: a file may hold
// thousands of siblings, which must not cost a stack frame each.
#pragma once
#include "common/engine/gameModelLod.h"

#include <vector>

enum class WalkStep { next, skipChildren, stop };

// The search order of the model's queries: a frame, then its next sibling with that sibling's own
// siblings and subtrees, then its first child. Every frame of a sibling chain is tested before the
// children of any of them, and the children of the last sibling come first. visit(frame, parent) says
// whether to go on, leave out the frame's subtree, or stop; the frame that stopped the walk is returned.
template <class Frame, class Visit> Frame* walkSearchOrder(Frame* first, Frame* parent, Visit&& visit) {
    std::vector<Frame*> pending;
    auto chain = [&](Frame* f, Frame* p) -> Frame* {
        for (; f; f = f->nextSibling) {
            const WalkStep step = visit(f, p);
            if (step == WalkStep::stop) return f;
            if (step == WalkStep::next && f->firstChild) pending.push_back(f);
        }
        return nullptr;
    };
    if (Frame* found = chain(first, parent)) return found;
    while (!pending.empty()) {
        Frame* p = pending.back();
        pending.pop_back();
        if (Frame* found = chain(p->firstChild, p)) return found;
    }
    return nullptr;
}

// The first frame of the trees starting at first (siblings included) that matches.
template <class Frame, class Match> Frame* findInTree(Frame* first, Match&& match) {
    return walkSearchOrder(first, static_cast<Frame*>(nullptr),
                           [&](Frame* f, Frame*) { return match(f) ? WalkStep::stop : WalkStep::next; });
}

// Every frame below a frame (its children and their subtrees; not the frame's own siblings).
template <class Frame, class Visit> void forEachBelow(Frame* frame, Visit&& visit) {
    if (!frame) return;
    walkSearchOrder(frame->firstChild, frame, [&](Frame* f, Frame*) {
        visit(f);
        return WalkStep::next;
    });
}

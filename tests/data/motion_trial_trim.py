#!/usr/bin/env python3
"""Trims a motion-trial recording (--record=FILE) for the tests: every full
monitor frame keeps its game state and, of its scene, only the nodes on the
way to the ball and to each robot's torso (the transforms motion-trial reads);
agent messages and change frames stay as they are.

    tests/data/motion_trial_trim.py RECORDING > tests/data/motion_trial_NAME.txt
"""
import sys


def parse(text, i):
    """Parses one list at text[i] == '('; returns (items, next index)."""
    assert text[i] == "("
    i += 1
    items = []
    while True:
        while text[i] in " \n\t":
            i += 1
        c = text[i]
        if c == ")":
            return items, i + 1
        if c == "(":
            sub, i = parse(text, i)
            items.append(sub)
        else:
            j = i
            while text[j] not in " \n\t()":
                j += 1
            items.append(text[i:j])
            i = j


def write(item):
    if isinstance(item, str):
        return item
    return "(" + " ".join(write(x) for x in item) + ")"


def is_node(item):
    return isinstance(item, list) and item[:1] == ["nd"]


def mesh_kind(node):
    """'ball', 'robot' or None for a StaticMesh node."""
    if node[1:2] != ["StaticMesh"]:
        return None
    for x in node:
        if isinstance(x, list) and x[:1] == ["load"] and len(x) > 1:
            if x[1].startswith("models/soccerball"):
                return "ball"
            if x[1].startswith("models/naobody"):
                return "robot"
    return None


def keep(node):
    """The node with only the children that lead to a ball or torso mesh; None when none does."""
    if mesh_kind(node):
        return node
    out = [x for x in node if not is_node(x)]
    kept = [k for k in (keep(x) for x in node if is_node(x)) if k is not None]
    return out + kept if kept else None


def trim_frame(text):
    start = text.find("(RSG ")
    if start < 0:
        return text
    head_end = text.index(")", start) + 1
    scene, _ = parse(text, head_end)
    nodes = [k for k in (keep(x) for x in scene if is_node(x)) if k is not None]
    return text[:head_end] + "(" + "".join(write(n) for n in nodes) + ")"


def main():
    data = open(sys.argv[1], "rb").read().decode("latin-1")
    out = sys.stdout.buffer
    pos = 0
    while pos < len(data):
        nl = data.index("\n", pos)
        kind, length = data[pos:nl].split()
        text = data[nl + 1:nl + 1 + int(length)]
        pos = nl + 1 + int(length) + 1
        if kind == "M":
            text = trim_frame(text)
        out.write(("%s %d\n%s\n" % (kind, len(text), text)).encode("latin-1"))


if __name__ == "__main__":
    main()

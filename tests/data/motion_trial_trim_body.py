#!/usr/bin/env python3
"""Trims a motion-trial recording (--record=FILE) of a dive for the tests: like
motion_trial_trim.py, but of each full monitor frame's scene it keeps the
nodes on the way to the ball and to every body part of the robots (the
transforms motion-trial reads for the reach: torso, head, arms, legs, feet),
not only to the torso, and of those parts' meshes only the model (and the
torso's and the ball's materials); agent messages and change frames stay as
they are.

    tests/data/motion_trial_trim_body.py RECORDING > tests/data/motion_trial_NAME.txt
"""
import re
import sys

from motion_trial_trim import is_node, parse, write

# The models of the ball and of a robot's body parts (the number is the robot type's).
KEPT_MODEL = re.compile(r"models/(soccerball|naobody\d*|naohead|[lr](upperarm\d*|lowerarm|thigh|shank\d*|foot))\.obj$")


def kept_mesh(node):
    if node[1:2] != ["StaticMesh"]:
        return False
    return any(isinstance(x, list) and x[:1] == ["load"] and len(x) > 1 and KEPT_MODEL.match(x[1]) for x in node)


def bare(mesh):
    """A kept mesh with only what motion-trial reads: the model, and the torso's and the ball's materials."""
    model = next(x[1] for x in mesh if isinstance(x, list) and x[:1] == ["load"])
    wanted = ["load", "resetMaterials"] if "naobody" in model or "soccerball" in model else ["load"]
    return [x for x in mesh if not isinstance(x, list) or x[:1] in [[w] for w in wanted]]


def keep(node):
    """The node with only the children that lead to a kept mesh; None when none does."""
    if kept_mesh(node):
        return bare(node)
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

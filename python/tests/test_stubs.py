"""The typing stubs shipped with the package say what the package has."""

import ast
import inspect
import pathlib

import pytest

import vekimage
import vekimage.batch

PACKAGE = pathlib.Path(vekimage.__file__).parent


def stub_tree(name):
    return ast.parse((PACKAGE / name).read_text())


def stub_functions(tree):
    return {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}


def stub_names(tree):
    names = set(stub_functions(tree))
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
    return names


def parameters(node):
    args = node.args
    return ([a.arg for a in args.posonlyargs + args.args], [a.arg for a in args.kwonlyargs],
            args.vararg is not None, args.kwarg is not None)


def signature(function):
    params = inspect.signature(function).parameters.values()
    kinds = inspect.Parameter
    return ([p.name for p in params if p.kind in (kinds.POSITIONAL_ONLY, kinds.POSITIONAL_OR_KEYWORD)],
            [p.name for p in params if p.kind == kinds.KEYWORD_ONLY],
            any(p.kind == kinds.VAR_POSITIONAL for p in params), any(p.kind == kinds.VAR_KEYWORD for p in params))


@pytest.mark.parametrize("module, stub", [(vekimage, "__init__.pyi"), (vekimage.batch, "batch.pyi")])
def test_every_public_name_has_its_stub_and_every_stub_its_name(module, stub):
    tree = stub_tree(stub)
    assert set(module.__all__) <= stub_names(tree)
    for name, node in stub_functions(tree).items():
        assert hasattr(module, name), name
        assert parameters(node) == signature(getattr(module, name)), name


def test_the_stub_of_picture_has_its_properties():
    tree = stub_tree("__init__.pyi")
    cls = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Picture")
    stubbed = {n.name for n in cls.body if isinstance(n, ast.FunctionDef)} | \
              {n.target.id for n in cls.body if isinstance(n, ast.AnnAssign)}
    public = {n for n in dir(vekimage.Picture) if not n.startswith("_")} | {"__init__", "__array__", "__array_interface__"}
    assert stubbed == public

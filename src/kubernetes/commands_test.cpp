/*
 * Compares the built commands with complete expected lines, so a change in argument order or
 * spacing shows up as well. List commands come back wrapped, so they first pass through
 * inner_command, which decodes them, and plain, which drops the request timeout. Resource and log
 * commands are compared as returned.
 */
#include "kubernetes/commands.h"

#include <gtest/gtest.h>

namespace korvane::kubernetes {
namespace {

// The plain command inside the transport line, decoded as the host's printf would.
std::string inner_command(const std::string& line) {
  std::string script;
  // Each encoded byte is \0 and three octal digits: in \0145 the digits 145 are read in base 8 as
  // 101, the letter e. The next search starts five characters on, after those digits.
  for (std::size_t i = line.find("\\0"); i != std::string::npos; i = line.find("\\0", i + 5))
    script += static_cast<char>(std::stoi(line.substr(i + 2, 3), nullptr, 8));
  const std::string from = "else { ";
  const auto start = script.find(from) + from.size();
  // The command lies between "else { " and the first "; } 2>&1" after it.
  return script.substr(start, script.find("; } 2>&1", start) - start);
}

std::string plain(const std::string& command) {
  std::string out = command;
  // 21 is the length of the text searched for, so exactly that option goes, with its leading
  // space.
  if (const auto at = out.find(" --request-timeout=8s"); at != std::string::npos) out.erase(at, 21);
  return out;
}

TEST(Commands, QuotingAndPercentEncoding) {
  EXPECT_EQ(kubectl_context_prefix("it's"), "kubectl --context='it'\\''s'");
  EXPECT_EQ(kubectl_context_prefix(""), "kubectl --context=''");
  EXPECT_EQ(percent_encode("kube-system a.b_c~"), "kube%2Dsystem%20a%2Eb%5Fc%7E");
  EXPECT_EQ(percent_encode("本"), "%E6%9C%AC");
}

TEST(Commands, ListCommands) {
  struct Case {
    ListScope scope;
    std::string token;
    std::uint64_t size;
    std::string want;
  };
  // The Node and StorageClass cases carry a namespace that must not reach the path, as both kinds
  // are cluster-scoped. Sizes 0 and 500 test the two ends of the clamp. The Secret case sets a
  // token, a selector and a size, and expects none of them in the command.
  const Case cases[] = {
      {{"prod", "kube-system", {}, {}, ResourceKind::Deployment},
       "",
       100,
       "kubectl --context='prod' get --raw='/apis/apps/v1/namespaces/kube%2Dsystem/deployments?limit=100'"},
      {{"prod", "default", {}, {}, ResourceKind::Node},
       "",
       100,
       "kubectl --context='prod' get --raw='/api/v1/nodes?limit=100'"},
      {{"prod", "default", {}, {}, ResourceKind::StorageClass},
       "",
       100,
       "kubectl --context='prod' get --raw='/apis/storage.k8s.io/v1/storageclasses?limit=100'"},
      {{"p", {}, "app=web", {}, ResourceKind::Pod},
       "ab",
       100,
       "kubectl --context='p' get --raw='/api/v1/pods?limit=100&continue=ab&labelSelector=app%3Dweb'"},
      {{"p", {}, "", "metadata.name=x", ResourceKind::Pod},
       "",
       0,
       "kubectl --context='p' get --raw='/api/v1/pods?limit=1&labelSelector=&fieldSelector=metadata%2Ename%3Dx'"},
      {{"p", {}, {}, {}, ResourceKind::Pod}, "", 500, "kubectl --context='p' get --raw='/api/v1/pods?limit=100'"},
      {{"p", {}, "a=b", {}, ResourceKind::Secret},
       "tok",
       7,
       "kubectl --context='p' get secrets --all-namespaces -o jsonpath-as-json='{.items[*].metadata}' --chunk-size=100"},
      {{"p", "it's", {}, {}, ResourceKind::ConfigMap},
       "",
       100,
       "kubectl --context='p' get configmaps --namespace='it'\\''s' -o jsonpath-as-json='{.items[*].metadata}' "
       "--chunk-size=100"},
  };
  for (const Case& c : cases) EXPECT_EQ(plain(inner_command(list_command(c.scope, c.token, c.size))), c.want);
}

TEST(Commands, ResourceAndLogCommands) {
  const ResourceRef node{"worker", "", ResourceKind::Node, {}};
  // The two spaces before -o are expected: a node has no namespace argument, but the separators on
  // both sides of it remain.
  EXPECT_EQ(resource_command("c", node, "get", "-o yaml"), "kubectl --context='c' get nodes 'worker'  -o yaml");
  EXPECT_EQ(resource_command("c", node, "get"), "kubectl --context='c' get nodes 'worker'");
  const ResourceRef pod{"web-0", "default", ResourceKind::Pod, {}};
  EXPECT_EQ(resource_command("c", pod, "describe"),
            "kubectl --context='c' describe pods 'web-0' --namespace='default'");

  // A tail of 0 is raised to 1, and the byte limit appears because the log is not followed.
  EXPECT_EQ(logs_command("c", pod, LogOptions{"app", "1h", 0, true}, false),
            "kubectl --context='c' logs 'web-0' --namespace='default' --container='app' --tail=1 --timestamps=true "
            "--limit-bytes=524288 --since='1h' --previous=true");
  // Here 20000 is cut to 10000, and the empty since leaves its option out.
  EXPECT_EQ(logs_command("c", pod, LogOptions{"app", "", 20000, false}, true),
            "kubectl --context='c' logs 'web-0' --namespace='default' --container='app' --tail=10000 "
            "--timestamps=true --follow=true");
  EXPECT_EQ(logs_command("c", pod, LogOptions{"", "1h", 10, false}, false), std::nullopt);
  EXPECT_EQ(logs_command("c", ResourceRef{"web", "default", ResourceKind::Deployment, {}},
                         LogOptions{"app", "", 1000, false}, false),
            std::nullopt);

  // With an empty namespace the slash stays, so the id still has its usual shape.
  EXPECT_EQ(k8s_resource_row_id(node), "k8s-resource:nodes:/worker");
  EXPECT_EQ(k8s_resource_row_id(ResourceRef{"web-0", "default", ResourceKind::Pod, "app"}),
            "k8s-resource:pods:default/web-0:container:app");
}

}  // namespace
}  // namespace korvane::kubernetes
